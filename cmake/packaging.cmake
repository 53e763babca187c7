# Install rules and packages: libcorvid.so, corvid.h, corvid-host and a
# pkg-config file on Linux; a zip for Windows users.
