/*
 * Puts the state of a port into words for display. PortStateLines chooses by the port's phase and
 * fills in the competitor, the main words, the progress and, for some phases, shorter wordings;
 * the other functions each supply one phrase. An empty string or list means that there is nothing
 * to say. What a save did takes the place of the plain words for a whole or incomplete download.
 */
#include "views/PortStateWords.h"

#include "adapters/QtText.h"
#include "types/Utf8.h"

namespace {

// The bytes count as UTF-8 only if the caller says so and they are valid; otherwise QtText decodes
// them.
QString Names(const std::string& bytes, bool utf8) {
  return utf8 && IsUtf8(bytes)
             ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
             : QtText(bytes);
}

QString Competitor(const TPortState& state, bool utf8) {
  const TPortLogger& logger = state.logger;
  // The serial number decides whether a logger is there at all: without one, an id or names are
  // not shown. With a serial but no id the text is "logger" and the serial, and the names are left
  // out.
  if (logger.serial.empty()) return QString();
  if (logger.id.empty()) return QStringLiteral("logger ") + QtText(logger.serial);
  QString text = QtText(logger.id);
  if (!logger.names.empty()) text += QLatin1Char(' ') + Names(logger.names, utf8);
  return text;
}

QString Progress(const TTransferProgress& progress) {
  // Every phase other than the track counts pilot events. For 12345 points in pass 2 with one
  // damaged frame the text is "track: 12,345 points, pass 2, 1 damaged frame"; a first pass and
  // zero damaged frames go unmentioned.
  const bool track = progress.phase == TTransferProgress::tpTRACK;
  QString text =
      track ? QStringLiteral("track: ") + Grouped(progress.points) +
                  (progress.points == 1 ? QStringLiteral(" point") : QStringLiteral(" points"))
            : QStringLiteral("pilot events: ") + Grouped(progress.events);
  if (progress.pass > 1) text += QStringLiteral(", pass %1").arg(progress.pass);
  if (progress.damagedFrames > 0)
    text += QStringLiteral(", ") + Grouped(progress.damagedFrames) +
            (progress.damagedFrames == 1 ? QStringLiteral(" damaged frame")
                                         : QStringLiteral(" damaged frames"));
  return text;
}

// The shortest words of a download that ended without a whole flight: what happened, without
// its cause.
QString FailedShortly(const TTransferEnd& end) {
  switch (end.how) {
    case deCOMPLETE:
    case deINCOMPLETE:
      return QStringLiteral("File not written");
    case deSTALLED:
    case deUNEXPECTED:
    case deANOTHER:
      return QStringLiteral("Download stopped");
    case deABANDONED:
      return QStringLiteral("Download abandoned");
    case deCANCELLED:
      // Leaves the switch for the return below it, which thus also serves a value outside the
      // enumeration.
      break;
  }
  return QStringLiteral("Download cancelled");
}

QString FailedWords(const TTransferEnd& end) {
  switch (end.how) {
    case deCOMPLETE:
    case deINCOMPLETE:
      // Here the reading itself came to its end and it was the writing of the file that failed;
      // the reason is added only when there is one.
      return QStringLiteral("Automatic file not written") +
             (end.writeError.empty() ? QString() : QStringLiteral(": ") + QtText(end.writeError));
    case deSTALLED:
      return QStringLiteral("Download stopped: the logger went quiet");
    case deUNEXPECTED:
      return QStringLiteral("Download stopped: unexpected data from the logger");
    case deABANDONED:
      return QStringLiteral("Download abandoned before its end");
    case deANOTHER:
      return QStringLiteral("Download stopped: another logger answered");
    case deCANCELLED:
      break;
  }
  return QStringLiteral("Download cancelled");
}

// What follows a download that fell short: read again by itself, or by the official's hand.
QString Again(const TPortState& state) {
  // Starts with a semicolon because it is appended to a finished phrase.
  return state.heldAgain ? QStringLiteral("; read again when it answers")
                         : QStringLiteral("; Force download tries again");
}

}  // namespace

QString Grouped(long long value) {
  QString digits = QString::number(value < 0 ? -value : value);
  // Works from the right, so a comma put in does not shift the places still to come: 1234567 gets
  // one at 4 and then at 1, giving 1,234,567. Stopping at 0 keeps 123456 from starting with a
  // comma, and the sign is added last so that it is not counted as a digit.
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
  return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString RoundWords(const TPortState& state) {
  // The first round is the ordinary case and gets no words.
  if (state.round <= 1) return QString();
  return QStringLiteral("Round %1 of %2").arg(state.round).arg(TPortState::kRounds);
}

// What the last save did, in fewer words: without the file's name or the reason.
QStringList SaveShorter(const TPortState& state) {
  const TPortSave* save = state.LastSave();
  if (!save) return {};
  switch (save->kind) {
    case TPortSaveKind::psSAVED:
      return {QStringLiteral("Saved")};
    case TPortSaveKind::psSAVED_INCOMPLETE:
      return {QStringLiteral("Incomplete, saved")};
    case TPortSaveKind::psNOT_SAVED:
      return {save->automatic ? QStringLiteral("Not saved automatically")
                              : QStringLiteral("Not saved")};
    case TPortSaveKind::psFAILED:
      // Two wordings, the longer first: one keeps the file's name and drops the reason, the other
      // drops both.
      return {QtText(save->file) + QStringLiteral(" couldn't be saved"),
              QStringLiteral("Save failed")};
  }
  return {};
}

QString SaveWords(const TPortState& state) {
  const TPortSave* save = state.LastSave();
  if (!save) return QString();
  const QString task = QStringLiteral("task ") + QtText(save->task);
  switch (save->kind) {
    case TPortSaveKind::psSAVED:
      return QStringLiteral("Saved as ") + QtText(save->file);
    case TPortSaveKind::psSAVED_INCOMPLETE:
      return QStringLiteral("Incomplete, saved as ") + QtText(save->file);
    case TPortSaveKind::psNOT_SAVED:
      // Tells a save that the program tried by itself from one asked for by hand; both give the
      // reason.
      return (save->automatic ? QStringLiteral("Not saved automatically: ")
                              : QStringLiteral("Not saved: ")) +
             QtText(save->reason);
    case TPortSaveKind::psFAILED:
      return QtText(save->file) + QStringLiteral(" couldn't be saved: ") + QtText(save->reason);
  }
  return QString();
}

TPortStateLines PortStateLines(const TPortState& state, bool namesInUtf8) {
  TPortStateLines lines;
  lines.competitor = Competitor(state, namesInUtf8);
  // Worked out before the switch because two phases use it; empty when nothing has been saved or
  // tried yet.
  const QString saved = SaveWords(state);
  switch (state.phase) {
    case TPortPhase::ppWAITING:
      lines.words = QStringLiteral("Waiting for a logger");
      break;
    case TPortPhase::ppIDENTIFYING:
      lines.words = QStringLiteral("Identifying the logger");
      break;
    case TPortPhase::ppDOWNLOADING:
      // From the second round on, the round's number replaces the plain word.
      lines.words = state.round > 1 ? RoundWords(state) : QStringLiteral("Downloading");
      // Progress stays empty until something has arrived. A later pass counts even with all
      // figures at zero, since it shows that reading has started over.
      if (state.progress.bytes > 0 || state.progress.events > 0 || state.progress.points > 0 ||
          state.progress.pass > 1)
        lines.progress = Progress(state.progress);
      break;
    case TPortPhase::ppWHOLE:
      if (!saved.isEmpty()) {
        lines.words = saved;
        lines.shorter = SaveShorter(state);
      } else if (!state.logger.known && !state.logger.serial.empty()) {
        lines.words = QStringLiteral("Complete; logger not in the list: give the competitor");
        lines.shorter = {QStringLiteral("Complete; give the competitor"),
                         QStringLiteral("Give the competitor")};
      } else {
        lines.words = QStringLiteral("Complete \u2013 safe to unplug");
      }
      break;
    case TPortPhase::ppINCOMPLETE:
      if (!saved.isEmpty()) {
        lines.words = saved;
        lines.shorter = SaveShorter(state);
      } else {
        // A download stopped in mid-track says where; one read to its end, what it lacks.
        const std::string lacks = !state.end                    ? std::string()
                                  : !state.end->stopped.empty() ? state.end->stopped
                                                                : MissingText(state.end->missing);
        lines.words = QStringLiteral("Incomplete: ") + QtText(lacks) + Again(state);
        // First without the advice on what follows, then without what is lacking.
        lines.shorter = {QStringLiteral("Incomplete: ") + QtText(lacks),
                         QStringLiteral("Incomplete")};
      }
      break;
    case TPortPhase::ppFAILED:
      lines.words = (state.end ? FailedWords(*state.end) : QStringLiteral("Download failed")) +
                    (state.end && state.end->how != deCOMPLETE ? Again(state) : QString());
      // Shortened in two steps, first without the advice and then without the cause. With no end
      // recorded there is nothing to shorten.
      if (state.end) lines.shorter = {FailedWords(*state.end), FailedShortly(*state.end)};
      break;
    case TPortPhase::ppCANCELLED:
      lines.words = QStringLiteral("Download cancelled");
      break;
    case TPortPhase::ppUNPLUGGED:
      lines.words = QStringLiteral("Unplugged \u2013 ready for the next pilot");
      break;
    case TPortPhase::ppPORT_PROBLEM:
      lines.words = QStringLiteral("Port problem: ") + QtText(state.problem);
      // Keeps only the fact, as the problem's own text can be of any length.
      lines.shorter = {QStringLiteral("Port problem")};
      break;
  }
  return lines;
}
