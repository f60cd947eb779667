#pragma once

namespace Pelmora::Runner {

const char* Version();

}  // namespace Pelmora::Runner
