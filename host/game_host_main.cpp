#include <cstdio>

int main() {
  std::puts("game_host: no module to drive yet");
  return 0;
}
