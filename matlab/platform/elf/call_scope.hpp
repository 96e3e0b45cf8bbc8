// What an exported call sets up around its work and restores after it:
// nothing on ELF targets.
#pragma once

namespace ondrivo::c_text {

struct CallScope {};

}  // namespace ondrivo::c_text
