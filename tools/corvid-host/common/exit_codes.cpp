#include "common/exit_codes.h"

namespace host {

const Exit_Code& exit_code(int code) {
  static constexpr Exit_Code Unknown{-1, "", ""};
  for (const Exit_Code* known : Exit_Codes)
    if (known->code == code) return *known;
  return Unknown;
}

}  // namespace host
