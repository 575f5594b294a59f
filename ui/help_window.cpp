#include "help_window.h"

#include <QFont>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextOption>

#include "main_window.h"
#include "platform.h"

namespace {

// Trailing spaces are part of the text: users copy lines from here into
// their grammars, and the window shows the text exactly as written.
const char16_t* const kHelpLines[] = {
    u"'Praatwiel' is een programma dat op basis van een probabilistische  contextvrije ",
    u"herschrijfgrammatica strings genereert.",
    u"",
    u"Met andere woorden: er worden reeksen van tekens (letters of cijfers) achter elkaar gezet ",
    u"op basis van een dobbelsteen.",
    u"",
    u"Hoe gebeurt dat? Wat moet je doen?",
    u"",
    u"1. Schrijf grammaticaregels met kansen.",
    u"    Voorbeeld: de volgende regels maken optelsommen voor groep 4.",
    u"    ",
    u"    ZINNEN",
    u"    Som : [100] cijfer, plus, cijfer, is.  ",
    u"    cijfer: [11] *1; [11] *2; [11] *3; [11] *4; [11] *5; [11] *6; [11] *7; [11] *8; [12] *9.",
    u"    plus: [100] *+.",
    u"    is: [100] *=.",
    u"",
    u"Uitleg:",
    u"",
    u"Een som kun je opvatten als een zinnetje van woorden. Je wilt spaties tussen ",
    u"de woorden hebben. Wil je zinnen maken, zet dan op de eerste regel: ZINNEN.",
    u"",
    u"Regel 2: een som bestaat uit een cijfer, een plusteken, weer een cijfer en ten slotte ",
    u"een is-teken. De kans daarop is 100%.",
    u"",
    // Escaped so that the accents do not depend on how this file is saved.
    u"Regel 3: een cijfer bestaat uit \u00e9\u00e9n teken dat ligt tussen 0 en 10. Die tekens worden van ",
    u"elkaar gescheiden door de puntkomma: die betekent \"of\".De kans op een van die tekens ",
    u"bepalen we op 100/9 = 11. Het ene punt dat we overhouden, zetten we bij 9. De som van ",
    u"alle kansen op een regel moet 100 zijn.",
    u"",
    u"Regel 4: een plusteken ziet er voor 100% zeker uit als een: +.",
    u"Regel 5: Een is-teken ziet er voor 100% zeker uit als een: =.",
    u"",
    u"Je ziet dat de \"woorden\" van de zinnen allemaal door een sterretje worden ",
    u"voorafgegaan. Dat is verplicht. Ook verplicht is dat iedere regel eindigt op een punt.",
    u"",
    u"2. Genereer zinnen    ",
    u"",
    u"Voer de grammatica in en sla hem op (of haal hem op uit het bestand: sommen.gra). Kies ",
    u"bij Genereer_zinnen hoeveel zinnen je wilt laten maken en klik op Geef Zinnen.",
    u"",
    u"Veel Succes!",
};

QString helpText() {
  // Every line is added with its line break after it, as the other editors
  // of the program fill their lines, so the text ends with a break too.
  QString text;
  for (const char16_t* line : kHelpLines) {
    text += QString::fromUtf16(line);
    text += QLatin1Char('\n');
  }
  return text;
}

}  // namespace

TForm5::TForm5(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Uitleg Praatwiel"));
  const QRect place = praatwiel::DesignedPlace(192, 114, 870, 500);
  move(place.topLeft());
  resize(praatwiel::ClientSizeFor(place.width(), place.height()));

  praatwiel::SetColour(this, QPalette::Window, praatwiel::kYellow);
  setAutoFillBackground(true);
  setFont(praatwiel::SansSerifFont(false));

  // No layout: the editor keeps its place and size when the window is resized.
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(40, 24, 769, 417);

  praatwiel::SetColour(Memo1, QPalette::Base, praatwiel::kRed);
  praatwiel::SetColour(Memo1, QPalette::Text, praatwiel::kYellow);

  QFont memoFont(QStringLiteral("Times New Roman"));
  memoFont.setPixelSize(21);
  Memo1->setFont(memoFont);

  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WordWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setTabChangesFocus(true);

  Memo1->setPlainText(helpText());

  // As the program's other windows: Esc closes it, and a grammar file
  // dropped on it opens.
  CloseOnEscape(this);
  setAcceptDrops(true);
}
