/*
 * Turns the grammar text in an editor into a worksheet, shows its pages and sends them to paper or
 * a PDF. A change of text, count, difference or number ends in MakeNow, which hands a copy of the
 * input to work_; the result comes back through Show and is kept in sheet_. Title, columns and the
 * two kinds of lines only change the layout, so they go through Repaint and reuse the items at
 * hand. The flag current_ says whether sheet_ still answers the present input, and ShowState,
 * printing and saving go by it.
 */
#include "worksheet_window.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <charconv>
#include <string>

#include "main_window.h"
#include "platform.h"
#include "printing.h"
#include "windows.h"

namespace {

// A number that is easy to write on the sheet's copy and to type again.
std::uint64_t NewNumber(std::uint64_t other) {
  // The upper bound is exclusive, so draws run from 1 to 99999. Drawing again on a match matters
  // to NieuwNummerClick: setting the same text would emit no textChanged and so make no new sheet.
  // Passing 0 rules nothing out, as 0 is not drawn.
  for (;;) {
    const std::uint64_t number = QRandomGenerator::global()->bounded(1, 100'000);
    if (number != other) return number;
  }
}

}  // namespace

TWerkblad::TWerkblad(QPlainTextEdit* grammar, QFont item_font, QWidget* parent)
    : QDialog(parent),
      grammar_(grammar),
      item_font_(std::move(item_font)),
      quiet_(this, [this] { MakeNow(); }),
      preview_printer_(QPrinter::HighResolution),
      work_(
          this,
          [](const Job& job, std::stop_token) {
            // Works from the Job alone and captures nothing, since it runs off the window's
            // thread, where widgets and members may not be touched.
            return MakeWorksheetItems(job.bytes, job.count, job.different, job.number);
          },
          [this](WorksheetItems sheet) { Show(std::move(sheet)); }) {
  DressHelperWindow(this, QStringLiteral("Werkblad"), QStringLiteral("Werkblad"));
  // The same two calls in the same order as in AfdrukkenClick, so the preview starts from the page
  // setup that the print dialog starts from.
  SetUpPaper(preview_printer_);
  SetUpWorksheetPage(preview_printer_);

  auto* settings = new QWidget(this);
  auto* form = new QFormLayout(settings);
  Bron = new QLabel(QStringLiteral("Gemaakt uit de grammatica zoals die nu in de editor staat, ook wat nog niet is "
                                   "opgeslagen."),
                    settings);
  Bron->setObjectName(QStringLiteral("Bron"));
  Bron->setWordWrap(true);
  form->addRow(Bron);
  Titel = new QLineEdit(settings);
  Titel->setObjectName(QStringLiteral("Titel"));
  form->addRow(QStringLiteral("&Titel:"), Titel);
  Aantal = new QSpinBox(settings);
  Aantal->setObjectName(QStringLiteral("Aantal"));
  // A spin box stops at 99 unless told otherwise, so the range has to be set for counts up to
  // kMostItems.
  Aantal->setRange(1, kMostItems);
  Aantal->setValue(20);
  form->addRow(QStringLiteral("Aantal op&gaven:"), Aantal);
  Kolommen = new QSpinBox(settings);
  Kolommen->setObjectName(QStringLiteral("Kolommen"));
  Kolommen->setRange(1, kMostColumns);
  Kolommen->setValue(1);
  form->addRow(QStringLiteral("&Kolommen:"), Kolommen);
  Antwoordlijnen = new QCheckBox(QStringLiteral("Antwoord&lijn na elke opgave"), settings);
  Antwoordlijnen->setObjectName(QStringLiteral("Antwoordlijnen"));
  Antwoordlijnen->setChecked(true);
  form->addRow(Antwoordlijnen);
  NaamEnDatum = new QCheckBox(QStringLiteral("Bovenaan \"&Naam: ____  Datum: ____\""), settings);
  NaamEnDatum->setObjectName(QStringLiteral("NaamEnDatum"));
  NaamEnDatum->setChecked(true);
  form->addRow(NaamEnDatum);
  Verschillend = new QCheckBox(QStringLiteral("Elke opgave &verschillend"), settings);
  Verschillend->setObjectName(QStringLiteral("Verschillend"));
  Verschillend->setChecked(true);
  form->addRow(Verschillend);
  Nummer = new QLineEdit(settings);
  Nummer->setObjectName(QStringLiteral("Nummer"));
  // Twenty digits is the length of the largest 64-bit number, but the pattern also lets through an
  // empty field and values such as 99999999999999999999; Number() turns those down.
  Nummer->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), Nummer));
  Nummer->setText(QString::number(NewNumber(0)));
  NieuwNummer = new QPushButton(QStringLiteral("Nieu&w nummer"), settings);
  NieuwNummer->setObjectName(QStringLiteral("NieuwNummer"));
  auto* number_row = new QHBoxLayout;
  number_row->addWidget(Nummer);
  number_row->addWidget(NieuwNummer);
  // A row of a layout gets no buddy of its own.
  auto* number_label = new QLabel(QStringLiteral("Nu&mmer van het werkblad:"), settings);
  number_label->setBuddy(Nummer);
  form->addRow(number_label, number_row);
  auto* same = new QLabel(QStringLiteral("Hetzelfde nummer geeft hetzelfde werkblad, een ander nummer een tweede versie."),
                          settings);
  same->setWordWrap(true);
  form->addRow(same);
  Melding = new QLabel(settings);
  Melding->setObjectName(QStringLiteral("Melding"));
  Melding->setWordWrap(true);
  form->addRow(Melding);
  settings->setFixedWidth(330);

  Blad = new QStackedWidget(this);
  Blad->setObjectName(QStringLiteral("Blad"));
  Voorbeeld = new QPrintPreviewWidget(&preview_printer_, Blad);
  Voorbeeld->setObjectName(QStringLiteral("Voorbeeld"));
  Voorbeeld->setZoomMode(QPrintPreviewWidget::FitInView);
  Blad->addWidget(Voorbeeld);
  Fout = new QLabel(Blad);
  Fout->setObjectName(QStringLiteral("Fout"));
  Fout->setWordWrap(true);
  Fout->setAlignment(Qt::AlignCenter);
  Fout->setMargin(24);
  // Keeps a fout with < or & in it from being taken for rich text.
  Fout->setTextFormat(Qt::PlainText);
  Blad->addWidget(Fout);

  Afdrukken = new QPushButton(QStringLiteral("&Afdrukken…"), this);
  Afdrukken->setObjectName(QStringLiteral("Afdrukken"));
  OpslaanPdf = new QPushButton(QStringLiteral("&Opslaan als PDF…"), this);
  OpslaanPdf->setObjectName(QStringLiteral("OpslaanPdf"));
  Sluiten = new QPushButton(QStringLiteral("&Sluiten"), this);
  Sluiten->setObjectName(QStringLiteral("Sluiten"));
  for (QPushButton* button : {Afdrukken, OpslaanPdf, Sluiten, NieuwNummer}) {
    button->setFont(praatwiel::SansSerifFont(true));
    // In a dialog, Enter in a text field would otherwise press one of these buttons, for instance
    // while the title is being typed.
    button->setAutoDefault(false);
  }

  auto* top = new QHBoxLayout;
  top->addWidget(settings, 0, Qt::AlignTop);
  top->addWidget(Blad, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Afdrukken);
  buttons->addWidget(OpslaanPdf);
  buttons->addWidget(Sluiten);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  resize(960, 680);

  // Connected only after the fields have their first values, so that filling them in starts no
  // work.
  if (grammar_) connect(grammar_->document(), &QTextDocument::contentsChanged, this, &TWerkblad::TextChanged);
  // These three settings decide which items are drawn, so the run is done again; the four after
  // them only change how the items are laid out.
  connect(Aantal, &QSpinBox::valueChanged, this, &TWerkblad::MakeNow);
  connect(Verschillend, &QCheckBox::toggled, this, &TWerkblad::MakeNow);
  connect(Nummer, &QLineEdit::textChanged, this, &TWerkblad::MakeNow);
  connect(Titel, &QLineEdit::textChanged, this, &TWerkblad::Repaint);
  connect(Kolommen, &QSpinBox::valueChanged, this, &TWerkblad::Repaint);
  connect(Antwoordlijnen, &QCheckBox::toggled, this, &TWerkblad::Repaint);
  connect(NaamEnDatum, &QCheckBox::toggled, this, &TWerkblad::Repaint);
  connect(NieuwNummer, &QPushButton::clicked, this, &TWerkblad::NieuwNummerClick);
  connect(Afdrukken, &QPushButton::clicked, this, &TWerkblad::AfdrukkenClick);
  connect(OpslaanPdf, &QPushButton::clicked, this, &TWerkblad::OpslaanPdfClick);
  connect(Sluiten, &QPushButton::clicked, this, &QWidget::close);
  connect(Voorbeeld, &QPrintPreviewWidget::paintRequested, this, &TWerkblad::PaintPreview);
  ShowState();
}

TWerkblad::~TWerkblad() = default;

void TWerkblad::Open(const QString& grammar_file) {
  // titled_ tells "never proposed" from "proposed for a text without a file": both have an empty
  // titled_for_, and without the flag the first opening without a file would leave the title
  // blank. A title typed by hand stays when the window is opened again for the same file.
  if (!titled_ || grammar_file != titled_for_) {
    titled_ = true;
    titled_for_ = grammar_file;
    Titel->setText(grammar_file.isEmpty() ? QStringLiteral("Werkblad") : QFileInfo(grammar_file).completeBaseName());
  }
  // Has to come before MakeNow, which submits nothing while the window is hidden.
  praatwiel::BringToFront(this);
  MakeNow();
}

std::optional<std::uint64_t> TWerkblad::Number() const {
  const std::string digits = Nummer->text().toStdString();
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The whole text must be one number that fits: "007" gives 7, while "18446744073709551616" is
  // out of range and gives nothing. The check on the end refuses trailing characters, which
  // setText can put in past the validator.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

WorksheetLook TWerkblad::Look() const {
  WorksheetLook look;
  look.title = Titel->text();
  look.columns = Kolommen->value();
  look.answer_lines = Antwoordlijnen->isChecked();
  look.name_line = NaamEnDatum->isChecked();
  // The 0 does not reach a page in place of a bad number: MakeNow then sets a fault, which stops
  // painting, printing and saving.
  look.number = Number().value_or(0);
  look.font = item_font_;
  return look;
}

void TWerkblad::TextChanged() {
  work_.Drop();  // what is under way belongs to a text that is gone
  current_ = false;
  ShowState();
  // A hidden window makes no sheets while the user types; Open makes one when it comes up.
  if (!isVisible()) return;
  quiet_.Changed(*grammar_);
}

void TWerkblad::MakeNow() {
  // This call already covers what a pending wait would do; left running, it would make the same
  // sheet twice.
  quiet_.Stop();
  // Done before the early return too, or a result for the previous number could arrive later and
  // replace the message about the bad one.
  work_.Drop();
  current_ = false;
  const std::optional<std::uint64_t> number = Number();
  if (!isVisible() || !grammar_ || !number) {
    // A bad number counts as a finished answer: it becomes the fault, current_ turns true and
    // Shown is emitted. With a good number but a hidden window or no editor, the sheet stays out
    // of date and no signal goes out.
    if (!number) {
      sheet_ = {};
      sheet_.fault = QStringLiteral("Geef het nummer van het werkblad: alleen cijfers, tot en met 18446744073709551615.");
      current_ = true;
    }
    ShowState();
    if (current_) emit Shown();
    return;
  }
  // Switches printing and saving off until Show brings the new items; the preview keeps its old
  // pages meanwhile.
  ShowState();
  work_.Submit(Job{praatwiel::EditorFileBytes(grammar_).toStdString(), Aantal->value(), Verschillend->isChecked(),
                   *number});
}

void TWerkblad::Show(WorksheetItems sheet) {
  sheet_ = std::move(sheet);
  current_ = true;
  // sheet_ must be in place by now, because updating the preview calls PaintPreview, which reads
  // it. ShowState follows, since that painting sets the print_note_ it displays.
  if (sheet_.fault.isEmpty()) Voorbeeld->updatePreview();
  ShowState();
  emit Shown();
}

void TWerkblad::Repaint() {
  // While new items are under way nothing is painted here; Show will do it with the look of that
  // moment.
  if (current_ && sheet_.fault.isEmpty()) Voorbeeld->updatePreview();
  ShowState();
}

void TWerkblad::PaintPreview(QPrinter* printer) {
  // Before the first sheet, and while a grammar's fout is shown, the pages
  // are not looked at.
  if (!sheet_.fault.isEmpty() || sheet_.items.isEmpty()) return;
  // Painting is what finds out whether an item is too long for its page, so the note is kept here
  // for ShowState.
  print_note_ = PrintWorksheet(*printer, Look(), sheet_.items);
}

void TWerkblad::ShowState() {
  // Needs items as well as the absence of a fault: a sheet without either shows the preview with
  // the buttons off.
  const bool sheet = current_ && sheet_.fault.isEmpty() && !sheet_.items.isEmpty();
  if (current_ && !sheet_.fault.isEmpty()) {
    Fout->setText(sheet_.fault);
    Blad->setCurrentWidget(Fout);
  } else {
    Blad->setCurrentWidget(Voorbeeld);
  }
  QStringList notes;
  if (sheet && !sheet_.note.isEmpty()) notes << sheet_.note;
  if (sheet && !print_note_.isEmpty()) notes << print_note_;
  Melding->setText(notes.join(QLatin1Char('\n')));
  Afdrukken->setEnabled(sheet);
  OpslaanPdf->setEnabled(sheet);
}

// Setting the text is enough: its textChanged signal runs MakeNow.
void TWerkblad::NieuwNummerClick() { Nummer->setText(QString::number(NewNumber(Number().value_or(0)))); }

void TWerkblad::AfdrukkenClick() {
  praatwiel::RunGuarded(this, [this] {
    // The slot is public, so it checks for itself and does not lean on the disabled button.
    if (!current_ || !sheet_.fault.isEmpty()) return;
    // A printer of its own, so that choices in the print dialog leave the preview's printer as it
    // was.
    QPrinter printer(QPrinter::HighResolution);
    SetUpPaper(printer);
    SetUpWorksheetPage(printer);
    printer.setDocName(Titel->text());
    if (!praatwiel::CurrentDialogs().ExecutePrintDialog(printer)) return;
    PrintWorksheet(printer, Look(), sheet_.items);
  });
}

void TWerkblad::OpslaanPdfClick() {
  praatwiel::RunGuarded(this, [this] {
    if (!current_ || !sheet_.fault.isEmpty()) return;
    // The file name follows the grammar file, not the typed title: "dieren.txt" with number 42
    // proposes "dieren-werkblad-42.pdf". With the number in the name, versions of one sheet get
    // different names.
    const QString base = titled_for_.isEmpty() ? QStringLiteral("werkblad") : QFileInfo(titled_for_).completeBaseName();
    const std::optional<QString> path =
        Form1->AskForPdf(base + QStringLiteral("-werkblad-") + QString::number(Look().number) + QStringLiteral(".pdf"));
    if (!path) return;
    WritePdf(*path, [this](QPrinter& printer) {
      SetUpWorksheetPage(printer);
      PrintWorksheet(printer, Look(), sheet_.items);
    });
  });
}
