#include "app/sonvexa_app.h"

int main(int argc, char** argv) {
  CSonvexaApp app(argc, argv);
  static_cast<void>(app.InitInstance());
  return 0;
}
