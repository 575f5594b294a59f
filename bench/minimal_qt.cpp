// One empty window and the event loop: the start-up time any Qt Widgets
// program pays, against which the program's own start-up is compared.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal");
  window.show();
  return app.exec();
}
