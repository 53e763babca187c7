/* corvid: IPX driver calls carried as UDP datagrams on port 8054 over IPv4.
 *
 * A host loads the library in place of its IPX driver and calls these ten
 * exports. Each returns at once; none waits on the network. The C names below
 * are ordinary identifiers; the library exports them under the driver's
 * spellings given with each declaration. */
#ifndef CORVID_H
#define CORVID_H

#ifdef __cplusplus
extern "C" {
#endif

/* The host pushes the arguments and expects the callee to remove them. */
#if defined(_WIN32) && !defined(_WIN64)
#define CORVID_CALL __stdcall
#else
#define CORVID_CALL
#endif

/* On Windows the module-definition file gives the exported spellings. */
#if defined(_WIN32)
#define CORVID_EXPORT(name)
#else
#define CORVID_EXPORT(name) __asm__(name) __attribute__((visibility("default")))
#endif

/* Node address: six bytes, as in IPX. A peer is its IPv4 address followed by
 * 76 1F; 00 00 00 1F 76 1F is this machine and six FF bytes every machine. */
#define CORVID_NODE_SIZE 6
#define CORVID_SELF_NODE {0x00, 0x00, 0x00, 0x1F, 0x76, 0x1F}
#define CORVID_BROADCAST_NODE {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}

/* Every datagram goes to and from this UDP port. */
#define CORVID_PORT 8054

/* On the wire a datagram is one kind byte and the data; this is the kind of
 * a broadcast's, for a program that sends one past the library. */
#define CORVID_WIRE_BROADCAST 0

/* The most data a send or broadcast takes, and the most a received packet
 * carries behind its header in a buffer of CORVID_BUFFER_SIZE bytes. */
#define CORVID_MAX_SEND_DATA 2047
#define CORVID_BUFFER_SIZE 2047
#define CORVID_HEADER_SIZE 30
#define CORVID_MAX_RECEIVED_DATA (CORVID_BUFFER_SIZE - CORVID_HEADER_SIZE)

/* Where each field of the received header starts; the checksum, length and
 * networks are big-endian, the sockets the host's own 16-bit value. */
#define CORVID_CHECKSUM_AT 0
#define CORVID_LENGTH_AT 2
#define CORVID_CONTROL_AT 4
#define CORVID_TYPE_AT 5
#define CORVID_DEST_NETWORK_AT 6
#define CORVID_DEST_NODE_AT 10
#define CORVID_DEST_SOCKET_AT 16
#define CORVID_SRC_NETWORK_AT 18
#define CORVID_SRC_NODE_AT 22
#define CORVID_SRC_SOCKET_AT 28

/* Sends the data to every machine on the broadcast domain, this one included.
 * Returns 1, sent or not. */
int CORVID_CALL corvid_broadcast_packet(const void* data, int length)
    CORVID_EXPORT("_IPX_Broadcast_Packet95");

/* Binds the open socket to UDP port 8054 and announces this instance so that
 * it learns its own address. Returns 1 when bound, 0 with no socket open or
 * when the bind is refused (already bound, or the port is held elsewhere). */
int CORVID_CALL corvid_start_listening(void)
    CORVID_EXPORT("_IPX_Start_Listening95");

/* Returns 1 and does nothing else; an open socket stays open. */
int CORVID_CALL corvid_shut_down(void) CORVID_EXPORT("_IPX_Shut_Down95");

/* Sends the data to the machine that the six-byte node names. A node whose
 * first four bytes are FF sends nothing. Returns 1, sent or not. */
int CORVID_CALL corvid_send_packet(int unused1, const void* data, int length,
                                   int unused2, const unsigned char* node)
    CORVID_EXPORT("_IPX_Send_Packet95");

/* Creates the one UDP socket and remembers the low 16 bits of socket_number
 * for received headers. Returns 0 when no socket was open (even if none could
 * be created) and 255 when one already is. */
int CORVID_CALL corvid_open_socket(int socket_number)
    CORVID_EXPORT("_IPX_Open_Socket95");

/* Returns 1 and does nothing else. */
int CORVID_CALL corvid_initialise(void) CORVID_EXPORT("_IPX_Initialise");

/* Takes at most one waiting datagram into buffer (at least 2047 bytes): a
 * 30-byte IPX header, then the data from offset 30. Returns 1 when a packet
 * was delivered, 0 when nothing was (the next call may still find one). */
int CORVID_CALL corvid_get_outstanding_buffer(unsigned char* buffer)
    CORVID_EXPORT("_IPX_Get_Outstanding_Buffer95");

/* Records the network number in the first four bytes at address for later
 * headers and writes this machine's node, 00 00 00 1F 76 1F, to node.
 * Returns 1. */
int CORVID_CALL corvid_get_local_target(const unsigned char* address,
                                        int unused1, int unused2,
                                        unsigned char* node)
    CORVID_EXPORT("_IPX_Get_Local_Target95");

/* Returns 1 while a socket is open, 0 otherwise. */
int CORVID_CALL corvid_get_connection_number(void)
    CORVID_EXPORT("_IPX_Get_Connection_Number95");

/* Closes the socket if one is open; the argument is ignored. Returns 1. */
int CORVID_CALL corvid_close_socket(int socket_number)
    CORVID_EXPORT("_IPX_Close_Socket95");

/* Pointer types for hosts that resolve the exports at run time. */
typedef int(CORVID_CALL* Corvid_Broadcast_Packet)(const void*, int);
typedef int(CORVID_CALL* Corvid_No_Arguments)(void);
typedef int(CORVID_CALL* Corvid_Send_Packet)(int, const void*, int, int,
                                             const unsigned char*);
typedef int(CORVID_CALL* Corvid_Socket_Call)(int);
typedef int(CORVID_CALL* Corvid_Get_Outstanding_Buffer)(unsigned char*);
typedef int(CORVID_CALL* Corvid_Get_Local_Target)(const unsigned char*, int,
                                                  int, unsigned char*);

#ifdef __cplusplus
}
#endif

#endif
