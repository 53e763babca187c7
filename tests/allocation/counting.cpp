#include "counting_allocator.h"

namespace {

bool counting_on = false;
long counted = 0;

}  // namespace

namespace counting {

void start() {
  counted = 0;
  counting_on = true;
}

long stop() {
  counting_on = false;
  return counted;
}

void note() {
  if (counting_on) ++counted;
}

}  // namespace counting
