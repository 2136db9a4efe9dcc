#include <cstdio>

int main() {
  std::printf("corvantis 0.1.15\n");
  return 0;
}
