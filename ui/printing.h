// The sentence list on paper or in a PDF: a header line with the grammar
// file's name and the date, then every sentence, numbered, in the list's face.
#pragma once

#include <QDate>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QPrinter;

// What every printed page of the program shares.

// The paper of the schools the program is written for, where a page starts
// before the user chooses.
void SetUpPaper(QPrinter& printer);

// Writes the pages that `print` puts on the printer as a PDF file, on the
// program's paper.  Throws "Cannot create file ..." when the file cannot be
// written, and "Stream write error" when it stays empty.
void WritePdf(const QString& path, const std::function<void(QPrinter&)>& print);

// Whether the list holds no sentence to print: every line of it is empty.
bool NoSentencesToPrint(const QPlainTextEdit* sentences);
// What is said instead of printing a page with only its header.
inline constexpr char kNoSentencesToPrint[] = "De lijst met zinnen is leeg. Maak eerst zinnen met \"Maak Zinnen\".";

// Prints on a printer the user has set up.
void PrintSentences(QPrinter& printer, const QPlainTextEdit* sentences, const QString& grammar_file,
                    const QDate& date);

// Writes the pages as a PDF file.  Throws "Cannot create file ..." when the
// file cannot be written.
void ExportSentencesPdf(const QString& path, const QPlainTextEdit* sentences, const QString& grammar_file,
                        const QDate& date);
