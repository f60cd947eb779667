#include <cstdio>

int main() {
  std::puts("pelmora");
  return 0;
}
