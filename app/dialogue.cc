#include "app/dialogue.h"

#include "core/exceptions.h"

namespace tarnwick {
namespace {

constexpr int32_t kMethod1Days = 30;
constexpr double kMethod1Factor = 0.9;
constexpr int32_t kMethod2Days = 21;  // method 2 takes k from each day's week

int32_t ReadMethod(Console& console) {
  for (;;) {
    console.Prompt("Methode [1,2,3]: ");
    const int32_t Methode = console.ReadInteger();
    if (Methode >= 1 && Methode <= 3) return Methode;
    // At the end of the input every further answer would be 0 again.
    if (console.AtEnd()) throw EInOutError(io_code::kReadBeyondEnd);
  }
}

uint16_t ReadLow16(Console& console, const char* prompt) {
  console.Prompt(prompt);
  return static_cast<uint16_t>(console.ReadInteger());
}

}  // namespace

void RunDialogue(Console& console, const DateFormats& formats, RunState& state) {
  console.WriteLine("VELMORA -Korvaine-  " + formats.FormatDate(state.datumZeit) + "  " +
                    formats.FormatTime(state.datumZeit));
  console.WriteLine("Berechnen des Vorregenindex aus RADOLAN RW binär Dateien");
  console.WriteLine("Ausgabe in ASCII Format für ArcGIS Raster  (Version: 09.2016.1)");
  console.BlankLine();
  console.WriteLine("Nach welcher Methode möchten Sie den Vorregenindex [mm] berechnen?");
  console.BlankLine();
  console.WriteLine("[1] Methode 1: VN30, einbeziehen der 30 Tage vor dem Ereignis");
  console.WriteLine("[2] Methode 2: VN21, einbeziehen der 21 Tage vor dem Ereignis (nach Zaiß)");
  console.WriteLine("[3] Methode 3: Variable Wahl der betrachteten Tage vor dem Ererignis und");
  console.WriteLine("               variable Wahl des Abminderungsfaktors k");
  console.BlankLine();

  IndexRun& run = state.index;
  run.Methode = ReadMethod(console);

  console.WriteLine(
      "Für welches Datum (TT.MM.JJJJ) möchten Sie den Vorregenindex [mm] berechnen?");
  console.BlankLine();
  state.Jahr = ReadLow16(console, "Jahr (JJJJ): ");
  state.Monat = ReadLow16(console, "Monat  (MM): ");
  state.Tag = ReadLow16(console, "Tag    (TT): ");
  state.datumZeitaktuell = EncodeDate(state.Jahr, state.Monat, state.Tag);

  switch (run.Methode) {
    case 1:
      run.AnzahlvorTage = kMethod1Days;
      run.Konstante_k = kMethod1Factor;
      break;
    case 2:
      run.AnzahlvorTage = kMethod2Days;
      break;
    default:
      console.BlankLine();
      console.Prompt("Anzahl der betrachteten Tage: ");
      run.AnzahlvorTage = console.ReadInteger();
      console.Prompt("Abminderungsfaktor k [-]: ");
      run.Konstante_k = console.ReadReal();
      break;
  }
  run.datumZeitvor = state.datumZeitaktuell - run.AnzahlvorTage;

  console.WriteLine("Betrachteter Zeitraum zur Berechnung des Vorregenindex:");
  console.WriteLine("Von Datum: " + formats.FormatDate(run.datumZeitvor));
  console.WriteLine("bis Datum: " + formats.FormatDate(state.datumZeitaktuell));
  console.BlankLine();

  console.Prompt("Daten-Pfad für RW-Dateien (d:\\rw-format\\): ");
  state.Pfad = console.ReadLine();
  console.Prompt("Daten-Pfad für Ergebnis-Datei (d:\\rw-format\\): ");
  state.ZielPfad = console.ReadLine();
  console.BlankLine();
}

}  // namespace tarnwick
