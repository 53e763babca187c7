#include "load/library_mark.h"

namespace host {

namespace {

constexpr char Tracer_Soname[] = "libcorvid-trace.so";

Library_Mark mark_of(const std::string& name, bool corvids) {
  if (name.empty()) return {};
  return {corvids ? Library_Maker::Corvid : Library_Maker::Other, name};
}

}  // namespace

Library_Mark mark_of_product(const std::string& product_name) {
  return mark_of(product_name, product_name == Corvid_Product_Name);
}

Library_Mark mark_of_soname(const std::string& soname) {
  return mark_of(soname, soname == Corvid_Soname || soname == Tracer_Soname);
}

}  // namespace host
