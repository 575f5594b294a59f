// A worksheet for a class: numbered items made from a grammar, each with
// room for its answer, under a title and a line for the pupil's name, on
// paper or in a PDF.  The same grammar and number give the same sheet.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

class QPrinter;

struct WorksheetItems {
  QStringList items;
  // Instead of items: the grammar's first fout as the check words it, with
  // its line, or the message that ended the run.
  QString fault;
  // Beside the items: why fewer came than were asked for.
  QString note;
};

// The items of sheet `number` of a grammar file's bytes: `count` sentences
// of the run, no two the same when `different`, drawn from a generator
// seeded with the number, so that `praatwiel-cli [--verschillend] --seed
// NUMBER` makes them too.
WorksheetItems MakeWorksheetItems(const std::string& grammar_bytes, int count, bool different, std::uint64_t number);

struct WorksheetLook {
  QString title;
  int columns = 1;
  bool answer_lines = true;
  bool name_line = true;
  std::uint64_t number = 0;
  // The items' face; the title and the lines around them take its family.
  QFont font;
};

// The program's margins on a worksheet's page.
void SetUpWorksheetPage(QPrinter& printer);

// Puts the sheet on the printer's pages: items in rows across the columns,
// a page break only between rows, and the sheet's number and page at the
// foot of every page.  An item longer than a whole page is cut off at its
// foot; the text that says so is returned, empty when everything fits.
QString PrintWorksheet(QPrinter& printer, const WorksheetLook& look, const QStringList& items);
