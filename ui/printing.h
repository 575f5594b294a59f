// The sentence list on paper or in a PDF: a header line with the grammar
// file's name and the date, then every sentence, numbered, in the list's face.
#pragma once

#include <QDate>
#include <QString>

class QPlainTextEdit;
class QPrinter;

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
