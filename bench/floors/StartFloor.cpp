// The floor of `pelmora --version`: a C++ program that starts, prints its version line and
// ends. What the app's start costs beyond this is its own libraries and set-up.
#include <iostream>

int main() {
  std::cout << "pelmora-floor 0\n";
  return 0;
}
