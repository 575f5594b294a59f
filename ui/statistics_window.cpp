/*
 * Counts what the editor's grammar yields and puts the figures, a list of sentences and a bar
 * chart in a tool window. ComputeNow copies the text into asked_ and submits it to work_, which
 * runs Count on those bytes and hands the Result to Show; Show fills the labels and the list and
 * leaves the lengths to ShowChart. asked_ ties these steps together: a result is shown only if the
 * editor still holds those bytes. GrammarChanged leaves older figures standing and marks them in
 * Status. Hiding the window drops the work, and showing it again starts a new count if one was cut
 * off.
 */
#include "statistics_window.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

#include "main_window.h"
#include "platform.h"
#include "praatwiel/dutch_numbers.h"
#include "praatwiel/engine.h"
#include "praatwiel/statistics.h"

namespace {

using praatwiel::GrammarStatistics;

// Both texts are made by the caller before the choice, also the one that is not used. Infinite has
// its own wording here, so callers need only supply the other two.
QString AmountText(GrammarStatistics::Amount amount, const QString& counted, const QString& uncounted) {
  switch (amount) {
    case GrammarStatistics::Amount::Counted: return counted;
    case GrammarStatistics::Amount::Infinite: return QStringLiteral("oneindig veel");
    case GrammarStatistics::Amount::Uncounted: break;
  }
  return uncounted;
}

// Why a count is not there, in words without a number, so that nothing
// beside it reads as what was counted.
QString NotCounted(GrammarStatistics::Why why) {
  // There is no default label: Stopped, and a reason without a case of its own, leave the switch
  // and get the text at the end.
  switch (why) {
    case GrammarStatistics::Why::Recursion:
    case GrammarStatistics::Why::TooManyDigits:
      return QStringLiteral("niet geteld: er zijn te veel afleidingen om ze allemaal te maken");
    case GrammarStatistics::Why::TooMuchWork:
      return QStringLiteral("niet geteld: de afleidingen zijn samen te lang om ze allemaal te maken");
    case GrammarStatistics::Why::TooLong:
      return QStringLiteral("niet geteld: een afleiding is langer dan Maak Zinnen toelaat");
    case GrammarStatistics::Why::Stopped:
      break;
  }
  return QStringLiteral("niet geteld: het rekenen is gestopt");
}

// A sentence of the list: a long one by its beginning and its length.
QString SentenceText(const GrammarStatistics::Sentence& sentence) {
  // Nothing is shortened here: the text is taken as it was given. Only the spaces at its end go,
  // so that the ellipsis stands directly behind a word.
  QString text = QString::fromUtf8(sentence.text);
  if (sentence.characters > praatwiel::kLongestShownSentence) {
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    text += QStringLiteral("… (%1 tekens)").arg(QString::fromStdString(praatwiel::CountText(sentence.characters)));
  }
  return text;
}

// The singular is for exactly 1; a mean of 1.2 takes the plural, and so does 0.
QString Terminals(double count) {
  return QString::fromStdString(praatwiel::MeanText(count)) +
         (count == 1 ? QStringLiteral(" eindsymbool") : QStringLiteral(" eindsymbolen"));
}

// A step between the length axis's labels that leaves about ten of them.
int LabelStep(std::int64_t longest) {
  // The division drops the remainder: 21 / 2 is 10, so a longest length of 21 keeps step 2, while
  // 22 gives 11 and goes on to step 5. From 2200 on the step stays 500 and the number of labels
  // grows with the length.
  for (const int step : {1, 2, 5, 10, 20, 50, 100, 200}) {
    if (longest / step <= 10) return step;
  }
  return 500;
}

// The chart turns the title of its upright axis, which a bitmap face cannot
// do: its texts are in the outline face that stands in for the program's.
QFont ChartFont(bool bold) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(bold ? 12 : 11);
  font.setBold(bold);
  return font;
}

QLabel* AddValue(QFormLayout* form, const QString& caption, const char* name) {
  auto* value = new QLabel(form->parentWidget());
  value->setObjectName(QString::fromLatin1(name));
  value->setWordWrap(true);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(caption, value);
  return value;
}

// Used in two places: GrammarChanged says it as soon as the text changes during a count, and Show
// says it when it drops the result.
const QString kChangedWhileComputing =
    QStringLiteral("De grammatica veranderde tijdens het rekenen. Klik op ‘Opnieuw berekenen’.");

}  // namespace

// Travels as a shared pointer to const, so that the window can read it but not alter it once Count
// has returned it.
struct TStatistiek::Result {
  GrammarStatistics statistics;
  QString fout;  // "Regel 3: ...", or why nothing was counted
};

// Uses nothing but its arguments, and no widget, because it does not run on the window's thread. A
// fault in the grammar and an exception during the count both come back as text in fout, so that
// Show has a single field to test.
std::shared_ptr<const TStatistiek::Result> TStatistiek::Count(const std::string& bytes, std::stop_token stop) {
  auto result = std::make_shared<TStatistiek::Result>();
  try {
    result->statistics = praatwiel::ComputeStatistics(bytes, stop);
    if (const auto& fout = result->statistics.fout) {
      result->fout = praatwiel::FindingOnItsLine(*fout, bytes);
    }
  } catch (const std::exception&) {
    result->fout = QString::fromUtf8(praatwiel::kOutOfMemory);
  }
  return result;
}

// Builds and connects the widgets but counts nothing: the first count needs a call of ComputeNow,
// as count_when_shown_ starts out false. The editor is not owned and has to exist for as long as
// the window is used.
TStatistiek::TStatistiek(QPlainTextEdit* grammar, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      grammar_(grammar),
      work_(this, Count, [this](std::shared_ptr<const Result> result) { Show(result); }) {
  DressHelperWindow(this, QStringLiteral("Statistiek"), QStringLiteral("Statistiek"));

  // On a small screen the window may be made lower than its contents, which
  // then scroll, so that it need not lie over the grammar.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The contents follow the width of the scroll area, which makes the labels wrap. Otherwise they
  // would keep a width of their own, and with the horizontal bar switched off there would be no
  // bar to reach the right side.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* contents = new QWidget(scroll);
  scroll->setWidget(contents);
  auto* layout = new QVBoxLayout(contents);
  // This label and the widgets after it are made with the window as parent, but adding them to the
  // layout moves them into `contents`, so that they scroll along.
  Status = new QLabel(this);
  Status->setObjectName(QStringLiteral("Status"));
  Status->setWordWrap(true);
  Status->setFont(praatwiel::SansSerifFont(true));
  praatwiel::SetColour(Status, QPalette::WindowText, QColor(160, 0, 0));
  layout->addWidget(Status);

  auto* form = new QFormLayout;
  // The form has to be in the layout before the first AddValue, which takes the parent of its
  // labels from the form.
  layout->addLayout(form);
  Derivations = AddValue(form, QStringLiteral("Aantal afleidingen:"), "Derivations");
  Sentences = AddValue(form, QStringLiteral("Aantal verschillende zinnen:"), "Sentences");
  Ending = AddValue(form, QStringLiteral("Kans dat een zin af komt:"), "Ending");
  MeanLength = AddValue(form, QStringLiteral("Gemiddelde lengte:"), "MeanLength");

  TopNote = new QLabel(this);
  TopNote->setObjectName(QStringLiteral("TopNote"));
  TopNote->setWordWrap(true);
  layout->addWidget(TopNote);
  Top = new QTreeWidget(this);
  Top->setObjectName(QStringLiteral("Top"));
  Top->setHeaderLabels({QStringLiteral("Zin"), QStringLiteral("Kans")});
  Top->setRootIsDecorated(false);
  Top->setUniformRowHeights(true);
  Top->setFont(grammar->font());
  praatwiel::SetColour(Top, QPalette::Base, praatwiel::kYellow);
  // A header by default gives its last column the spare width. With that off, the sentences take
  // it and the chances stay as wide as their texts.
  Top->header()->setStretchLastSection(false);
  Top->header()->setSectionResizeMode(kSentence, QHeaderView::Stretch);
  Top->header()->setSectionResizeMode(kChance, QHeaderView::ResizeToContents);
  // Room for ten sentences without a scroll bar.
  Top->setMinimumHeight(Top->header()->sizeHint().height() + 10 * QFontMetrics(Top->font()).lineSpacing() + 8);
  layout->addWidget(Top);

  auto* chart = new QChart;
  chart->setTitle(QStringLiteral("Hoe lang zijn de zinnen?"));
  chart->setTitleFont(ChartFont(true));
  chart->legend()->hide();
  chart->setBackgroundBrush(praatwiel::kYellow);
  chart->setBackgroundRoundness(0);
  // With the locale set below, the axis labels get Dutch numbers, with a comma before the
  // decimals.
  chart->setLocalizeNumbers(true);
  chart->setLocale(QLocale(QLocale::Dutch, QLocale::Netherlands));
  LengthChart = new QChartView(chart, this);
  LengthChart->setObjectName(QStringLiteral("LengthChart"));
  LengthChart->setRenderHint(QPainter::Antialiasing);
  LengthChart->setMinimumHeight(220);
  // The only item with a stretch factor above zero, so spare height goes to the chart while it is
  // visible.
  layout->addWidget(LengthChart, 1);
  LengthNote = new QLabel(this);
  LengthNote->setObjectName(QStringLiteral("LengthNote"));
  LengthNote->setWordWrap(true);
  layout->addWidget(LengthNote);
  // Room below the texts while there is no chart.
  layout->addStretch(0);

  Recompute = new QPushButton(QStringLiteral("Opnieuw berekenen"), this);
  Recompute->setObjectName(QStringLiteral("Recompute"));
  Recompute->setFont(praatwiel::SansSerifFont(true));
  layout->addWidget(Recompute, 0, Qt::AlignLeft);
  // Long texts wrap in the window's width and never widen it.
  for (QLabel* label : {Status, Derivations, Sentences, Ending, MeanLength, TopNote, LengthNote}) {
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  resize(560, 660);

  connect(Recompute, &QPushButton::clicked, this, &TStatistiek::ComputeNow);
  // The signal comes from the document the editor has at this moment; a document set on the editor
  // later would not be connected.
  connect(grammar_->document(), &QTextDocument::contentsChanged, this, &TStatistiek::GrammarChanged);
}

// Members are destroyed in the reverse order of their declaration, so work_, the last one, goes
// first, while the string and the flags that its callback uses still exist. A new member that Show
// needs belongs above it.
TStatistiek::~TStatistiek() = default;

// The bytes kept in asked_ must be the very ones submitted, since TextIsAsked later judges the
// result by them. shown_ is left alone: figures of an earlier count stay on the window until Show
// replaces them.
void TStatistiek::ComputeNow() {
  count_when_shown_ = false;
  changed_ = false;
  asked_ = praatwiel::EditorFileBytes(grammar_).toStdString();
  Status->setText(QStringLiteral("Bezig met rekenen…"));
  work_.Submit(asked_);
}

// A true answer from Drop is taken as a count that was cut off, and is remembered for the next
// showEvent.
void TStatistiek::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (work_.Drop()) count_when_shown_ = true;
}

// The new count takes the text as it is at that moment, not the one that was dropped. ComputeNow
// clears the flag, so showing the window once more does not count again.
void TStatistiek::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (count_when_shown_) ComputeNow();
}

// Compares the whole text instead of keeping a mark of edits: a letter typed and removed again
// during the count does not cost the result. The price is a conversion of the complete text at
// each call.
bool TStatistiek::TextIsAsked() const { return praatwiel::EditorFileBytes(grammar_).toStdString() == asked_; }

// The tests run from cheap to costly. TextIsAsked converts the whole text, so it is reached only
// if no change has been noted yet and there is a running count or a shown result that could be out
// of date.
void TStatistiek::GrammarChanged() {
  // The document also signals new colours and marks, which change nothing
  // of the text: only the text itself decides.
  if (changed_ || (!work_.Busy() && !shown_) || TextIsAsked()) return;
  changed_ = true;
  // During a count the notice concerns the result still to come; otherwise it concerns the figures
  // already on the window, which stay readable.
  Status->setText(work_.Busy() ? kChangedWhileComputing
                               : QStringLiteral("De grammatica is veranderd: deze cijfers horen bij een eerdere tekst. "
                                                "Klik op ‘Opnieuw berekenen’."));
}

// Receives the result from work_. The text is checked before anything is touched, so that a
// dropped result leaves the earlier figures and shown_ as they were.
void TStatistiek::Show(const std::shared_ptr<const Result>& result) {
  if (!TextIsAsked()) {
    Status->setText(kChangedWhileComputing);
    emit Dropped();
    return;
  }
  shown_ = true;
  const GrammarStatistics& statistics = result->statistics;
  // All is emptied first, because the fault branch below fills only Status and ShowChart writes
  // its note only in some cases: old texts would stay otherwise. Status is not in the loop, as
  // each path below sets or clears it.
  Top->clear();
  for (QLabel* label : {Derivations, Sentences, Ending, MeanLength, TopNote, LengthNote}) label->clear();
  if (!result->fout.isEmpty()) {
    Status->setText(QStringLiteral("De grammatica heeft een fout, dus er is niets te tellen. ") + result->fout);
    // Called for a fault too, so that the bars of the previous grammar disappear.
    ShowChart(*result);
    emit Shown();
    return;
  }
  // Lack of memory and a stop do not end the method: the parts that were finished are still shown,
  // and each label below has a text for a value that is missing.
  if (!statistics.out_of_memory.empty()) {
    Status->setText(QStringLiteral("Niet genoeg geheugen voor ") + QString::fromUtf8(statistics.out_of_memory) +
                    QStringLiteral(" van deze grammatica."));
  } else if (statistics.stopped) {
    Status->setText(QStringLiteral("Het rekenen is gestopt: wat hier staat, was toen al bekend."));
  } else {
    Status->clear();
  }

  // The last text is worked out in every case, but AmountText uses it only for an amount that is
  // neither counted nor infinite. A reason other than the two tested here reads as stopped.
  Derivations->setText(AmountText(
      statistics.derivations_amount, QString::fromStdString(praatwiel::CountText(statistics.derivations)),
      statistics.derivations_why == GrammarStatistics::Why::TooManyDigits
          ? QStringLiteral("te veel om op te schrijven (meer dan %1 cijfers)")
                .arg(QString::fromStdString(praatwiel::CountText(praatwiel::kMostDerivationDigits)))
      : statistics.derivations_why == GrammarStatistics::Why::TooMuchWork
          ? QStringLiteral("niet uitgerekend: dat is te veel rekenwerk")
          : QStringLiteral("niet uitgerekend: het rekenen is gestopt")));
  // Several derivations can give the same sentence, so this count has an amount and a reason of
  // its own, and can be missing where the derivations were counted.
  Sentences->setText(AmountText(statistics.sentences_amount,
                                QString::fromStdString(praatwiel::CountText(statistics.sentences)),
                                NotCounted(statistics.sentences_why)));
  const QString unknown = QStringLiteral("onbekend");
  Ending->setText(statistics.ending_chance ? QString::fromStdString(praatwiel::PercentText(*statistics.ending_chance)) : unknown);
  // Without an expected length the chance of ending decides: no known chance reads as unknown, a
  // chance of 0.5 as infinite, and a chance of 0 as no sentence at all.
  if (statistics.expected_length) {
    MeanLength->setText(Terminals(*statistics.expected_length));
  } else if (!statistics.ending_chance) {
    MeanLength->setText(unknown);
  } else {
    MeanLength->setText(*statistics.ending_chance > 0 ? QStringLiteral("oneindig")
                                                      : QStringLiteral("geen: er komt geen zin af"));
  }

  // The list is complete only if its order is certain and the number of sentences is known and
  // fits in it: 7 counted and 7 listed is all, 12 counted and 10 listed is not. The amount has to
  // be tested too, since `sentences` is a count only when it is Counted.
  const bool all = statistics.top_certain && statistics.sentences_amount == GrammarStatistics::Amount::Counted &&
                   statistics.sentences <= statistics.top.size();
  QString note;
  if (all) {
    note = QStringLiteral("Alle zinnen, de waarschijnlijkste eerst:");
  } else if (statistics.top.empty() && statistics.stopped) {
    // Tested before the plain empty list, because a search that was cut off says nothing about
    // whether there are sentences to find.
    note = QStringLiteral("Het rekenen is gestopt voordat de waarschijnlijkste zinnen gevonden waren.");
  } else if (statistics.top.empty()) {
    note = statistics.top_past_limit
               ? QStringLiteral("Geen zin gevonden: er zijn afleidingen die langer zijn dan Maak Zinnen toelaat, en "
                                "die worden niet gemaakt.")
               : QStringLiteral("Geen zin gevonden: de zoektocht hield op voordat er een af was.");
  } else {
    note = QStringLiteral("De %1 waarschijnlijkste zinnen")
               .arg(statistics.top.size() == 10 ? QStringLiteral("tien") : QString::number(statistics.top.size()));
    if (statistics.top_certain) {
      note += QLatin1Char(':');
    } else {
      // Each listed chance is exact; what is open is only whether a
      // sentence that is not listed belongs above one that is.
      note += QStringLiteral(" die gevonden zijn, met hun precieze kans. Niet alle afleidingen zijn nagegaan: een "
                             "zin die hier niet staat, heeft een kans van hoogstens %1.")
                  .arg(statistics.top_bound > 0 ? QString::fromStdString(praatwiel::ChanceText(std::log10(statistics.top_bound)))
                                                : QStringLiteral("bijna 0"));
    }
  }
  TopNote->setText(note);
  for (const GrammarStatistics::Sentence& sentence : statistics.top) {
    auto* item = new QTreeWidgetItem(Top);
    item->setText(kSentence, SentenceText(sentence));
    // The chance itself where a double holds it: its logarithm, divided out
    // of another base, can fall just short of a rounding's half.
    item->setText(kChance, QString::fromStdString(praatwiel::ChanceText(sentence.chance > 0 ? std::log10(sentence.chance)
                                                                        : sentence.log10_chance)));
  }
  ShowChart(*result);
  emit Shown();
}

// Builds the chart anew for each result. It writes LengthNote only where there is something to
// say, and relies on Show having emptied it.
void TStatistiek::ShowChart(const Result& result) {
  QChart* chart = LengthChart->chart();
  chart->removeAllSeries();
  // Removing an axis gives it back to the caller, so it is deleted here; removeAllSeries deletes
  // the series itself.
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
  // The bar set went with its series, so the old pointer may no longer be used.
  LengthBars = nullptr;
  const GrammarStatistics& statistics = result.statistics;
  LengthChart->setVisible(!statistics.lengths.empty());
  if (statistics.lengths.empty()) {
    // In these three cases Status already tells why there is nothing to draw.
    if (!result.fout.isEmpty() || !statistics.out_of_memory.empty() || statistics.stopped) return;
    // An uncalculated range, with lengths_up_to at 0, has to be caught before the last text, which
    // would otherwise speak of sentences of 0 symbols or shorter.
    if (statistics.ending_chance && *statistics.ending_chance == 0) {
      LengthNote->setText(QStringLiteral("Geen zin komt af: er is niets te tekenen."));
    } else if (statistics.lengths_up_to == 0) {
      LengthNote->setText(QStringLiteral("De lengtes zijn niet uitgerekend: de grammatica is daarvoor te groot."));
    } else {
      LengthNote->setText(QStringLiteral("Geen zin is %1 eindsymbolen lang of korter: er is niets te tekenen.")
                              .arg(QString::fromStdString(praatwiel::CountText(statistics.lengths_up_to))));
    }
    return;
  }

  // Bar 0 stays empty, so that every bar stands at its own length.
  const std::int64_t longest = statistics.lengths_up_to;
  // One place per length from 0 up to and including the longest: 13 places for a longest of 12. A
  // length without an entry keeps 0, and `terminals` has to lie within this range because it is
  // the index.
  QList<qreal> percentages(longest + 1, 0.0);
  double listed = 0;
  for (const GrammarStatistics::Length& length : statistics.lengths) {
    percentages[length.terminals] = 100 * length.chance;
    listed += length.chance;
  }
  LengthBars = new QBarSet(QStringLiteral("Kans"));
  LengthBars->append(percentages);
  LengthBars->setColor(praatwiel::kRed);
  LengthBars->setBorderColor(QColor(128, 0, 0));
  auto* series = new QBarSeries;
  // The series takes over the bar set and the chart takes over the series, so LengthBars only
  // borrows it, until the next call clears the chart.
  series->append(LengthBars);
  series->setBarWidth(0.8);
  chart->addSeries(series);

  auto* lengths = new QValueAxis;
  lengths->setTitleText(QStringLiteral("lengte (in eindsymbolen)"));
  // A bar lies around its index: with a width of 0.8, bar 1 reaches from 0.6 to 1.4. Starting at
  // 0.5 shows it whole and keeps place 0 out of view.
  lengths->setRange(0.5, static_cast<double>(longest) + 0.5);
  // Ticks counted from anchor 0 fall on whole multiples of the step: a longest of 40 gives step 5
  // and labels at 5, 10 and so on. Ticks spread evenly over the range would start at 0.5.
  lengths->setTickType(QValueAxis::TicksDynamic);
  lengths->setTickAnchor(0);
  lengths->setTickInterval(LabelStep(longest));
  lengths->setLabelFormat(QStringLiteral("%.0f"));
  lengths->setGridLineVisible(false);
  // An axis can be attached only when it and the series are both in the chart, so adding comes
  // first.
  chart->addAxis(lengths, Qt::AlignBottom);
  series->attachAxis(lengths);

  const double highest = *std::max_element(percentages.begin(), percentages.end());
  auto* chances = new QValueAxis;
  chances->setTitleText(QStringLiteral("kans (%)"));
  chances->setRange(0, highest);
  chances->applyNiceNumbers();
  // Small chances need decimals to keep their labels apart: a highest bar of 0.4 percent gets two,
  // 7 percent one and 35 percent none.
  chances->setLabelFormat(highest < 1 ? QStringLiteral("%.2f") : highest < 10 ? QStringLiteral("%.1f")
                                                                               : QStringLiteral("%.0f"));
  chart->addAxis(chances, Qt::AlignLeft);
  series->attachAxis(chances);
  for (QValueAxis* axis : {lengths, chances}) {
    axis->setLabelsFont(ChartFont(false));
    axis->setTitleFont(ChartFont(false));
  }

  if (!statistics.lengths_complete) {
    // What ends but is not drawn: an ending chance of 0.98 with 0.95 listed leaves 0.03. If the
    // ending chance is unknown, or rounding brings the difference to 0 or below, the part in
    // brackets is left out.
    const double rest = statistics.ending_chance ? *statistics.ending_chance - listed : 0;
    LengthNote->setText(QStringLiteral("Zinnen langer dan %1 eindsymbolen%2 staan niet in de grafiek.")
                            .arg(longest)
                            .arg(rest > 0 ? QStringLiteral(" (samen ") + QString::fromStdString(praatwiel::PercentText(rest)) + QLatin1Char(')')
                                          : QString()));
  }
}
