#include "about_box.h"

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "platform.h"

namespace {

using praatwiel::kRed;
using praatwiel::kYellow;

QFont sansSerif(bool bold) { return praatwiel::SansSerifFont(bold); }

QLabel* oneLineLabel(const QString& text, int left, int top, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(sansSerif(true));
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  praatwiel::RegisterPictures();
  setWindowTitle(QStringLiteral("Over..."));
  setFixedSize(298, 213);
  setSizeGripEnabled(false);

  praatwiel::SetColour(this, QPalette::Window, kRed);
  setAutoFillBackground(true);
  setFont(sansSerif(false));

  // A sunken outer line with a raised inner one: the etched edge of the panel.
  Panel1 = new QFrame(this);
  Panel1->setGeometry(8, 8, 281, 161);
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(0);

  // Stretched pixel by pixel, without smoothing, so that the thin frame and
  // the capitals stay crisp; drawn for the screen's pixel ratio so that it
  // is not stretched a second time on a high-density screen.
  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setGeometry(8, 8, 153, 57);
  const qreal ratio = devicePixelRatioF();
  QPixmap stretched = QPixmap(QStringLiteral(":/praatwiel/programicon.bmp"))
                          .scaled((QSizeF(153, 57) * ratio).toSize(), Qt::IgnoreAspectRatio,
                                  Qt::FastTransformation);
  stretched.setDevicePixelRatio(ratio);
  ProgramIcon->setPixmap(stretched);

  ProductName = oneLineLabel(QStringLiteral("Praatwiel 2006"), 192, 16, Panel1);
  Version = oneLineLabel(QStringLiteral("Versie 1.1"), 192, 40, Panel1);
  Copyright = oneLineLabel(QStringLiteral("Nieuwe uitvoering in C++ met Qt 6"), 8, 80, Panel1);

  Comments = new QLabel(
      QStringLiteral("Praatwiel genereert zinnen op basis van een probabilistische "
                     "contextvrije herschrijfgrammatica!"),
      Panel1);
  Comments->setFont(sansSerif(true));
  Comments->setWordWrap(true);
  Comments->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  praatwiel::SetColour(Comments, QPalette::Window, kYellow);
  praatwiel::SetColour(Comments, QPalette::WindowText, kRed);
  Comments->setAutoFillBackground(true);
  // Wrapped within the design width, the label then shrinks to the wrapped
  // text so that the yellow covers the text and nothing more.
  const int designWidth = 277;
  const QRect wrapped = QFontMetrics(Comments->font())
                            .boundingRect(QRect(0, 0, designWidth, 1000),
                                          Qt::AlignHCenter | Qt::TextWordWrap, Comments->text());
  Comments->setGeometry(2, 112, wrapped.width(), wrapped.height());

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setGeometry(111, 180, 75, 25);
  OKButton->setFont(sansSerif(true));
  OKButton->setDefault(true);
  OKButton->setFocus();
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::setVisible(bool visible) {
  // Qt would centre the box over its parent at every showing; the box is
  // centred on the screen once and afterwards stays where the user left it.
  if (visible && !placed_) {
    // The frame counts towards the size being centred, where the window
    // system already knows it.
    create();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    if (const QScreen* where = screen()) {
      const QRect area = where->geometry();
      move(area.x() + (area.width() - outer.width()) / 2,
           area.y() + (area.height() - outer.height()) / 2);
    }
    placed_ = true;
  }
  QDialog::setVisible(visible);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  // The box has no cancel button, so Esc must not close it.
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
