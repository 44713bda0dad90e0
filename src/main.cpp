#include <cstdio>

int main() {
  std::puts("portico: nothing to serve yet");
  return 0;
}
