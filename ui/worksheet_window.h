// Bestand > "Werkblad…": a worksheet of the grammar in the editor, as it
// stands there, saved or not, with a live preview of its pages; printed or
// saved as a PDF.  Its items are made on a thread of their own, from a copy
// of the text, so that neither the run of "Maak Zinnen" nor its sentence
// list is touched.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QPrinter>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "background_work.h"
#include "quiet_typing.h"
#include "worksheet.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

class TWerkblad : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMostItems = 200;
  static constexpr int kMostColumns = 3;

  // The sheet is made of `grammar`'s text; its items are set in `item_font`.
  TWerkblad(QPlainTextEdit* grammar, QFont item_font, QWidget* parent = nullptr);
  ~TWerkblad() override;

  // Where the text comes from: the editor, also what is not saved.
  QLabel* Bron = nullptr;
  QLineEdit* Titel = nullptr;
  QSpinBox* Aantal = nullptr;
  QSpinBox* Kolommen = nullptr;
  QCheckBox* Antwoordlijnen = nullptr;
  QCheckBox* NaamEnDatum = nullptr;
  QCheckBox* Verschillend = nullptr;
  // "Nummer van het werkblad": the seed of the sheet's draws.
  QLineEdit* Nummer = nullptr;
  QPushButton* NieuwNummer = nullptr;
  // Why the sheet holds fewer items than asked for, or what does not fit.
  QLabel* Melding = nullptr;
  // The preview, or in its place the grammar's fout.
  QStackedWidget* Blad = nullptr;
  QPrintPreviewWidget* Voorbeeld = nullptr;
  QLabel* Fout = nullptr;
  QPushButton* Afdrukken = nullptr;
  QPushButton* OpslaanPdf = nullptr;
  QPushButton* Sluiten = nullptr;

  // Comes up for the grammar in the editor.  The title is proposed anew for
  // a grammar file other than the one it was last proposed for: its name
  // without its extension.
  void Open(const QString& grammar_file);

  // The sheet's number as typed, when it is one.
  std::optional<std::uint64_t> Number() const;
  // The sheet shown: for the present text and settings once Shown() came.
  const WorksheetItems& Sheet() const { return sheet_; }
  WorksheetLook Look() const;
  // Whether the sheet shown belongs to the present text and settings.
  bool Current() const { return current_; }

  // How long the typing must rest before the sheet is made again.
  void SetQuietInterval(int milliseconds) { quiet_.SetInterval(milliseconds); }

 public slots:
  // The items made anew for the present text and settings.
  void MakeNow();
  void AfdrukkenClick();
  void OpslaanPdfClick();
  void NieuwNummerClick();

 signals:
  // The sheet, or its fout, for the present text and settings is shown.
  void Shown();

 private:
  struct Job {
    std::string bytes;
    int count = 0;
    bool different = true;
    std::uint64_t number = 0;
  };

  void TextChanged();
  void Show(WorksheetItems sheet);
  // The look changed, not the items.
  void Repaint();
  void PaintPreview(QPrinter* printer);
  void ShowState();

  QPointer<QPlainTextEdit> grammar_;
  QFont item_font_;
  QString titled_for_;
  bool titled_ = false;
  QuietTyping quiet_;
  QPrinter preview_printer_;
  WorksheetItems sheet_;
  QString print_note_;
  bool current_ = false;
  // The items of the latest text and settings.
  praatwiel::BackgroundWork<Job, WorksheetItems> work_;
};
