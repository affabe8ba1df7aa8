// The application: starts the dialog, runs it until it closes, and ends.
#pragma once

#include <QApplication>

class ProductListSource;
namespace os {
class Volumes;
}

class CSonvexaApp : public QApplication {
 public:
  // `argc` and `argv` are those of main(); they must outlive the object.
  CSonvexaApp(int& argc, char** argv);
  ~CSonvexaApp() override;

  // Shows the dialog, with the model list from productList and the drives
  // among volumes, until the user closes it.  Returns false: nothing runs
  // after the dialog, and the process ends.
  bool InitInstance(const ProductListSource& productList, const os::Volumes& volumes);
};
