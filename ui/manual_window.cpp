/*
 * Shows a fixed Dutch manual as rich text in a window of its own. The text is one UTF-16 constant
 * compiled into the program, so no file has to be found at run time. Html() turns it into a
 * QString, and the constructor hands that to a text browser once, when the window is made. Nothing
 * in the text is derived from the code it describes: the limits, menu names and shortcuts it
 * quotes, such as at most 100 sentences or Ctrl+Shift+O for Ontleed zin, have to be changed here
 * by hand when they change elsewhere.
 */
#include "manual_window.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "main_window.h"
#include "platform.h"

namespace {

// Written for a pupil or a teacher who has just opened the program: what a
// grammar looks like, what each star and comma does, and where the editor
// helps.
const char16_t kManual[] = uR"(
<h2>Handleiding Praatwiel</h2>
<p>Praatwiel maakt willekeurige zinnen uit een grammatica die je zelf
schrijft. Je schrijft de grammatica in het venster <i>Bewerk Grammatica</i>,
bewaart haar als bestand met de extensie <i>.grammatica</i>, typt in het
aantalveld hoeveel zinnen je wilt (ten hoogste 100) en klikt op
<b>Maak Zinnen</b>.</p>

<h3>1. De eerste regel: zinnen of reeksen tekens</h3>
<p>De eerste regel van een grammatica is de modusregel; hij wordt nooit als
herschrijfregel gelezen. Begint hij met <code>ZINNEN</code> (in hoofdletters,
vanaf het eerste teken), dan maakt Praatwiel zinnen: woorden met spaties
ertussen. Staat er iets anders, dan maakt het reeksen tekens zonder een
enkele spatie, zoals in het voorbeeld <i>letters.grammatica</i>:</p>
<pre>drie letters
Woord : [100] letter, letter, letter.
letter : [25] *a; [25] *c; [25] *g; [25] *t.</pre>
<p>Dat geeft reeksen als <i>Act</i> en <i>Gcg</i>.</p>

<h3>2. Herschrijfregels</h3>
<p>Elke volgende regel is een herschrijfregel, commentaar of leeg. Een
herschrijfregel staat op één regel:</p>
<pre>SYMBOOL : [KANS] ROMP; [KANS] ROMP.</pre>
<ul>
<li>Links van de dubbele punt staat het symbool dat herschreven wordt.</li>
<li>Elk alternatief krijgt tussen vierkante haken een kans in hele procenten.
De puntkomma betekent &#8220;of&#8221;. De kansen van één regel tellen samen
op tot precies 100.</li>
<li>Elke regel eindigt op een punt.</li>
<li>Het beginsymbool is het symbool van de eerste herschrijfregel: daar
begint elke zin.</li>
<li>Spaties tellen niet: ze vallen uit de hele regel weg, ook uit de
woorden.</li>
<li>Commentaar loopt van <code>//</code> tot het einde van de regel, ook
midden in een woord.</li>
</ul>

<h3>3. Hulpsymbolen en woorden</h3>
<p>Een romp is een lijst van hulpsymbolen, gescheiden door komma's, of een
woord. Een hulpsymbool is een naam zonder sterretje; zijn eigen
herschrijfregel zegt waar hij voor staat. Een woord (een eindsymbool) begint
met een sterretje. Het voorbeeld <i>zinnen.grammatica</i>:</p>
<pre>ZINNEN
Zin : [100] onderwerp, werkwoord, punt.
onderwerp : [60] *de*kat; [40] *een, *hond.
werkwoord : [50] *slaapt; [50] *blaft.
punt : [70] *.; [30] *!.</pre>
<ul>
<li><code>Zin</code> bestaat uit drie hulpsymbolen na elkaar:
<code>onderwerp</code>, <code>werkwoord</code> en <code>punt</code>.</li>
<li><code>*de*kat</code> is één eindsymbool, maar elk sterretje begint een
nieuw woord: het wordt <i>de kat</i>. Zo zet je meer woorden in één
alternatief.</li>
<li><code>*een, *hond</code> lijkt een lijst, maar een alternatief dat met een
sterretje begint, is één tekst: de komma's vallen weg, en wat overblijft is
<code>*een*hond</code>, dus <i>een hond</i>. Het tweede sterretje begint weer
een woord. Wil je echt twee symbolen na elkaar, schrijf dan namen zonder
sterretje en geef elk een eigen regel. Staat na zo'n komma een naam zonder
sterretje, dan waarschuwt de editor: die naam wordt niet herschreven, maar
hoort bij de tekst.</li>
<li>Een punt als woord schrijf je als <code>*.</code>; een regel die ermee
eindigt, heeft dus twee punten achter elkaar, zoals <code>*..</code> of
<code>*.; [30] *!.</code> hierboven.</li>
</ul>
<p>Een zin die met een letter van a tot z begint, krijgt een hoofdletter
(&#8220;De kat blaft.&#8221;); eindigt hij op een punt, uitroepteken of
vraagteken, dan vervalt de spatie ervoor.</p>

<h3>4. De editor helpt</h3>
<ul>
<li><b>Kleuren</b>, zoals Maak Zinnen de regel leest: namen blauw, woorden
groen, kansen paars, de scheidingstekens <code>: ; , .</code> rood,
commentaar grijs en de modusregel vet. Wat Maak Zinnen overslaat, zoals een
alternatief dat verderop op de regel nog eens staat, blijft zwart.</li>
<li><b>Tekens in de kantlijn</b> bij elke fout en waarschuwing; de uitleg
staat in het hulpballonnetje. Klik met de rechtermuisknop op zo'n regel voor
een snelle verbetering waar die zeker is: &#8220;Vervang door&#8221; een naam
die je bedoelde, of &#8220;Maak de som 100&#8221;.</li>
<li><b>F12</b> of <b>Ctrl+klik</b> op een naam gaat naar zijn regel,
<b>Alt+Links</b> gaat terug. <b>Ctrl+Spatie</b> vult een naam aan uit de
namen van de grammatica.</li>
<li><b>Ctrl+F</b> zoekt (Enter of F3: volgende, Shift+F3: vorige, Esc:
sluiten), <b>Ctrl+H</b> vervangt ook.</li>
<li>De titel van het venster krijgt een sterretje zolang er wijzigingen
zijn die nog niet zijn opgeslagen.</li>
</ul>

<h3>5. Het menu Grammatica</h3>
<p>Deze drie werken met de tekst zoals die in de editor staat, ook als je
hem nog niet hebt opgeslagen. Ze werken ook vanuit de editor, met de toetsen
hieronder; Esc sluit hun venster.</p>
<ul>
<li><b>Voorbeeldzinnen</b> (Ctrl+Shift+V) toont vijf zinnen, opnieuw zodra je
even niet typt; &#8220;Nieuwe zinnen&#8221; maakt vijf andere.</li>
<li><b>Ontleed zin</b> (Ctrl+Shift+O) neemt de regel van de zinnenlijst waar
de cursor staat (of vraagt een zin) en toont de kans op die zin en hoe de
grammatica hem maakt, als boom. Een klik op een symbool zet de cursor van de
editor op zijn regel.</li>
<li><b>Statistiek</b> (Ctrl+Shift+S) telt de afleidingen en de verschillende
zinnen, de kans dat een zin af komt, de gemiddelde lengte, de tien
waarschijnlijkste zinnen en de lengtes in een staafdiagram.</li>
</ul>
<p><b>Maak Zinnen</b> leest de grammatica uit het bewaarde bestand: sla haar
dus eerst op.</p>

<h3>6. Bestanden</h3>
<ul>
<li><b>Laden</b>, <b>Opslaan</b>, <b>Opslaan Als</b> en <b>Save/Exit</b> laden
en bewaren de grammatica; <b>Cancel</b> verbergt de editor en vergeet het
bestand. <b>Bewaar Zinnen</b> bewaart de lijst naast de grammatica, met
<i>grammatica</i> in de naam vervangen door <i>resultaat</i>;
<b>Veeg schoon</b> maakt de lijst leeg.</li>
<li><b>Bestand &gt; Werkblad…</b> maakt een werkblad voor de klas van de
grammatica zoals die in de editor staat, ook als je haar nog niet hebt
opgeslagen: een titel, een regel voor naam en datum, genummerde opgaven in
een, twee of drie kolommen, elk met een antwoordlijn, en gewoonlijk geen
opgave twee keer. Het <i>nummer van het werkblad</i> staat onderaan het blad:
hetzelfde nummer geeft later precies hetzelfde werkblad, een ander nummer een
tweede versie voor de buren. Afdrukken of opslaan als PDF.</li>
<li>Sleep een grammaticabestand op een venster van Praatwiel om het te
openen, of open het vanuit de bestandsbeheerder.</li>
<li><b>Bestand &gt; Recente bestanden</b> toont de acht grammatica's die je
het laatst opende of bewaarde, ook na het opnieuw starten.</li>
<li>Een geopend voorbeeld is een sjabloon: opslaan vraagt een naam en stelt de
map Documenten voor.</li>
<li>Zijn er wijzigingen die nog niet zijn opgeslagen, dan vraagt het
programma eerst wat ermee moet.</li>
</ul>

<h3>7. Toetsen</h3>
<p>Alt met de onderstreepte letter kiest een menu of knop. F1 opent de
uitleg in het hoofdvenster en deze handleiding in de editor. Ctrl+N: nieuw,
Ctrl+O: openen, Ctrl+P: afdrukken.</p>
)";

}  // namespace

// Builds a new QString on each call, reading the array up to its terminating zero. It is static,
// so the text can be had without making a window. The raw literal keeps its line breaks, which the
// grammar examples in pre blocks rely on. It ends at the first closing parenthesis followed
// directly by a double quote, so that pair cannot stand in the manual; the quotation marks in the
// prose are written as numeric entities.
QString THandleiding::Html() { return QString::fromUtf16(kManual); }

// Qt::Window makes this a separate window even when it has a parent; without the flag it would be
// drawn inside that parent. The constructor only builds the window, and the caller still has to
// show it. The layout and the browser belong to the window through Qt's object tree, so no
// destructor is needed. TForm1 holds the window in a unique_ptr, which is destroyed before
// QMainWindow deletes its children, so a main window as parent does not delete it a second time.
THandleiding::THandleiding(QWidget* parent) : QWidget(parent, Qt::Window) {
  // The first string is the object name and the second the title; they are equal here, but only
  // the title is seen. The font set on the window passes to its children, so the browser needs its
  // own font below.
  DressHelperWindow(this, QStringLiteral("Handleiding"), QStringLiteral("Handleiding"));
  auto* layout = new QVBoxLayout(this);
  Text = new QTextBrowser(this);
  Text->setObjectName(QStringLiteral("Text"));
  // By default a click on a link makes the browser load the target in place of the current
  // document. With this off, the manual stays where it is whatever is clicked.
  Text->setOpenLinks(false);
  // A face that scales, so that the headings stand out; the window's own
  // is a bitmap.
  QFont font(QStringLiteral("Liberation Sans"));
  // The size is in pixels, so it does not vary with the screen's dots per inch as a point size
  // would.
  font.setPixelSize(13);
  // This becomes the document's default font. Headings are sized relative to it, so a change of
  // the 13 pixels above scales them along with the body text.
  Text->setFont(font);
  // Qt's rich text knows only a subset of HTML, so markup added to the manual has to stay within
  // that.
  Text->setHtml(Html());
  // As the only item in the layout, the browser fills the window within the margins and follows
  // its size; text longer than the height scrolls.
  layout->addWidget(Text);
  // Only the starting size, in pixels without the window frame; the user can still change it, and
  // the paragraphs wrap again to the new width.
  resize(640, 560);
}
