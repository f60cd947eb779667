namespace Pelmora::Runner {

const char* Version() { return PELMORA_VERSION; }

}  // namespace Pelmora::Runner
