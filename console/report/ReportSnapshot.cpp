// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/ReportSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

#include "console/report/ReportContent.h"

namespace condora::report {

namespace {

// The form's own version: a snapshot of another is refused, never misread.
constexpr int kSnapshotVersion = 1;

// A time is kept as milliseconds since 1970, so one and a half seconds past the epoch is 1500; an
// invalid time becomes null. The time zone is not kept.
QJsonValue Time(const QDateTime& at) {
  return at.isValid() ? QJsonValue(double(at.toMSecsSinceEpoch())) : QJsonValue();
}
// Gives back the same instant, but in UTC, so it still equals the time that was written. Null, a
// missing key or any other type gives an invalid time.
QDateTime TimeFrom(const QJsonValue& v) {
  return v.isDouble() ? QDateTime::fromMSecsSinceEpoch(qint64(v.toDouble()), Qt::UTC) : QDateTime();
}
QJsonArray Texts(const QStringList& texts) { return QJsonArray::fromStringList(texts); }
// A value that is not an array gives an empty list, and an entry that is not a string gives an
// empty text.
QStringList TextsFrom(const QJsonValue& v) {
  QStringList out;
  for (const auto& t : v.toArray()) {
    out << t.toString();
  }
  return out;
}

// Writes the items in their own order, each through `write`, which may return an object or an
// array.
template <typename T, typename Write>
QJsonArray Array(const std::vector<T>& items, Write write) {
  QJsonArray out;
  for (const T& item : items) {
    out.append(write(item));
  }
  return out;
}
// `read` is handed an object: an entry of any other type reaches it as an empty one and comes out
// with default values. Items written as arrays therefore need a loop of their own, as the seconds
// of a VoitureRun have.
template <typename T, typename Read>
std::vector<T> ArrayFrom(const QJsonValue& v, Read read) {
  std::vector<T> out;
  for (const auto& item : v.toArray()) {
    out.push_back(read(item.toObject()));
  }
  return out;
}

// The keys here and in the writers below are part of the stored form. A key missing on reading
// gives an empty text, 0 or false without an error, so a renamed key would silently blank that
// field in reports already kept, unless the version changes with it.
QJsonObject Taken(const TakenOn& t) {
  return {{"at", Time(t.at)},        {"startedAt", Time(t.startedAt)},
          {"flags", Texts(t.flags)}, {"start", t.start},
          {"station", t.station},    {"cautions", Texts(t.cautions)},
          {"number", t.number},      {"state", t.state}};
}
TakenOn TakenFrom(const QJsonObject& o) {
  TakenOn t;
  t.at = TimeFrom(o["at"]);
  t.startedAt = TimeFrom(o["startedAt"]);
  t.flags = TextsFrom(o["flags"]);
  t.start = o["start"].toString();
  t.station = o["station"].toString();
  t.cautions = TextsFrom(o["cautions"]);
  t.number = o["number"].toInt();
  t.state = o["state"].toString();
  return t;
}

QJsonObject Chronoscope(const ChronoscopeRun& r) {
  return {
      {"taken", Taken(r.taken)},
      {"mean", r.mean},
      {"errors", r.errors},
      {"additions", r.additions},
      {"missed", r.missed},
      {"deviation", r.deviation},
      {"steps", Array(r.steps,
                      [](const ChronoscopeStep& s) {
                        // A step without a reaction time is written as null, which keeps it apart
                        // from a time of 0 ms.
                        return QJsonObject{
                            {"step", s.step},
                            {"stimulus", s.stimulus},
                            {"reactionMs", s.reactionMs ? QJsonValue(*s.reactionMs) : QJsonValue()},
                            {"wrongKey", s.wrongKey},
                            {"missed", s.missed},
                            {"notReceived", s.notReceived}};
                      })},
      {"progress", Array(r.progress, [](const ProgressArrival& p) {
         // JSON numbers are doubles, exact for whole numbers up to 2^53; in microseconds that is
         // some 285 years.
         return QJsonObject{{"step", p.step}, {"arrivalUs", double(p.arrivalUs)}};
       })}};
}
ChronoscopeRun ChronoscopeFrom(const QJsonObject& o) {
  ChronoscopeRun r;
  r.taken = TakenFrom(o["taken"].toObject());
  r.mean = o["mean"].toInt();
  r.errors = o["errors"].toInt();
  r.additions = o["additions"].toInt();
  r.missed = o["missed"].toInt();
  r.deviation = o["deviation"].toDouble();
  r.steps = ArrayFrom<ChronoscopeStep>(o["steps"], [](const QJsonObject& s) {
    ChronoscopeStep step;
    step.step = s["step"].toInt();
    step.stimulus = s["stimulus"].toString();
    // Null is not a number, so the optional stays empty for a step that had no reaction time.
    if (s["reactionMs"].isDouble()) {
      step.reactionMs = s["reactionMs"].toDouble();
    }
    step.wrongKey = s["wrongKey"].toBool();
    step.missed = s["missed"].toBool();
    step.notReceived = s["notReceived"].toBool();
    return step;
  });
  r.progress = ArrayFrom<ProgressArrival>(o["progress"], [](const QJsonObject& p) {
    return ProgressArrival{p["step"].toInt(), std::int64_t(p["arrivalUs"].toDouble())};
  });
  return r;
}

QJsonObject Vcm(const VcmRun& r) {
  return {{"taken", Taken(r.taken)},
          {"errors", r.errors},
          {"omissions", r.omissions},
          {"seconds", r.seconds}};
}
VcmRun VcmFrom(const QJsonObject& o) {
  VcmRun r;
  r.taken = TakenFrom(o["taken"].toObject());
  r.errors = o["errors"].toInt();
  r.omissions = o["omissions"].toInt();
  r.seconds = o["seconds"].toInt();
  return r;
}

QJsonObject Voiture(const VoitureRun& r) {
  return {{"taken", Taken(r.taken)},
          {"exits", r.exits},
          {"exitTime", r.exitTime},
          {"durationMs", r.durationMs ? QJsonValue(*r.durationMs) : QJsonValue()},
          {"seconds", Array(r.seconds, [](const VoitureSecond& s) {
             // One second is an array of seven numbers without keys, so the position alone gives
             // the meaning: [12, 0.5, 0.25, 0.375, 1, 0, 0] is second 12, its three means, then
             // its three exit counts. VoitureFrom must read them in this order.
             return QJsonArray{s.second,    s.meanCar1,  s.meanCar2, s.meanBoth,
                               s.exitsCar1, s.exitsCar2, s.exitsBoth};
           })}};
}
VoitureRun VoitureFrom(const QJsonObject& o) {
  VoitureRun r;
  r.taken = TakenFrom(o["taken"].toObject());
  r.exits = o["exits"].toInt();
  r.exitTime = o["exitTime"].toInt();
  if (o["durationMs"].isDouble()) {
    r.durationMs = o["durationMs"].toDouble();
  }
  for (const auto& v : o["seconds"].toArray()) {
    const QJsonArray a = v.toArray();
    // An index past the end of a short array reads as 0, so a truncated entry gives zeros and no
    // failure.
    r.seconds.push_back({a[0].toInt(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble(),
                         a[4].toInt(), a[5].toInt(), a[6].toInt()});
  }
  return r;
}

QJsonObject Lahy(const LahyRun& r) {
  return {{"taken", Taken(r.taken)},
          {"errors", r.errors},
          {"errorTime", r.errorTime},
          {"meanErrorTime", r.meanErrorTime},
          {"totalTime", r.totalTime}};
}
LahyRun LahyFrom(const QJsonObject& o) {
  LahyRun r;
  r.taken = TakenFrom(o["taken"].toObject());
  r.errors = o["errors"].toInt();
  r.errorTime = o["errorTime"].toDouble();
  r.meanErrorTime = o["meanErrorTime"].toDouble();
  r.totalTime = o["totalTime"].toDouble();
  return r;
}

// A test not taken is written as null, which keeps it distinct from a run whose figures are all 0.
template <typename Run, typename Write>
QJsonValue Maybe(const std::optional<Run>& run, Write write) {
  return run ? QJsonValue(write(*run)) : QJsonValue();
}
// Null and a missing key both give no run; any object is read, with defaults for the keys it
// lacks.
template <typename Run, typename Read>
std::optional<Run> MaybeFrom(const QJsonValue& v, Read read) {
  if (!v.isObject()) {
    return std::nullopt;
  }
  return read(v.toObject());
}

// Works on its own copy of `into` and returns it with the additions set, so the caller has to
// assign the result.
QJsonObject Additions(const std::vector<RemarkAddition>& additions, QJsonObject into) {
  into["remarkAdditions"] = Array(additions, [](const RemarkAddition& a) {
    return QJsonObject{{"at", Time(a.at)}, {"text", a.text}};
  });
  return into;
}
std::vector<RemarkAddition> AdditionsFrom(const QJsonValue& v) {
  return ArrayFrom<RemarkAddition>(v, [](const QJsonObject& a) {
    return RemarkAddition{TimeFrom(a["at"]), a["text"].toString()};
  });
}

// The remarks `today` holds that the stored report did not.
std::vector<RemarkAddition> AddedSince(const SessionData& stored, const SessionData& today) {
  // An addition is known when both its time and its text match a stored one. With A stored and A,
  // B held today, the result is B, in today's order. The same text at another time counts as new,
  // and one that has since disappeared from `today` is not reported.
  std::vector<RemarkAddition> added;
  for (const RemarkAddition& addition : today.remarkAdditions) {
    bool known = false;
    for (const RemarkAddition& had : stored.remarkAdditions) {
      known = known || (had.at == addition.at && had.text == addition.text);
    }
    if (!known) {
      added.push_back(addition);
    }
  }
  return added;
}

}  // namespace

// Writes what SessionFromSnapshot reads back: a field added on one side must be added on the
// other. The addendum and the reprint are not written, since they are worked out anew at each
// later printing.
QByteArray SnapshotOf(const SessionData& s) {
  QJsonObject o;
  o["version"] = kSnapshotVersion;
  // Exact for any id up to 2^53, as JSON holds it as a double.
  o["id"] = double(s.id);
  o["centre"] = QJsonObject{{"name", s.centre.name}, {"address", s.centre.address}};
  const CandidateInfo& c = s.candidate;
  o["candidate"] = QJsonObject{{"surname", c.surname},
                               {"firstName", c.firstName},
                               {"birthDate", c.birthDate.toString(Qt::ISODate)},
                               {"fileNumber", c.fileNumber},
                               {"light", c.lightVehicles},
                               {"heavy", c.heavyVehicles}};
  o["examiner"] = s.examiner;
  o["station"] = s.station;
  o["openedAt"] = Time(s.openedAt);
  o["closedAt"] = Time(s.closedAt);
  o["remarks"] = s.remarks;
  o = Additions(s.remarkAdditions, o);
  o["printedAt"] = Time(s.printedAt);
  o["chronoscope"] = Maybe(s.chronoscope, Chronoscope);
  o["vcm"] = Maybe(s.vcm, Vcm);
  o["voiture"] = Maybe(s.voiture, Voiture);
  o["lahy"] = Maybe(s.lahy, Lahy);
  o["others"] = QJsonObject{{"chronoscope", Array(s.others.chronoscope, Chronoscope)},
                            {"vcm", Array(s.others.vcm, Vcm)},
                            {"voiture", Array(s.others.voiture, Voiture)},
                            {"lahy", Array(s.others.lahy, Lahy)}};
  // The test is kept as its enumerator's number, so renumbering Deposit::Test would change what
  // stored deposits refer to.
  o["deposits"] = Array(s.deposits, [](const Deposit& d) {
    return QJsonArray{int(d.test), d.first, d.second};
  });
  // Without notes the key is left out altogether, so that reading can tell no notes from notes
  // that are empty. An entry's position says which test it belongs to.
  if (s.notes) {
    QJsonArray notes;
    for (const TestNotes& n : *s.notes) {
      notes.append(QJsonObject{
          {"flags", Texts(n.flags)}, {"ranks", Texts(n.ranks)}, {"history", n.history}});
    }
    o["notes"] = notes;
  }
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Returns nothing and sets `error` when the snapshot cannot be used; `error` must not be null.
std::optional<SessionData> SessionFromSnapshot(const QByteArray& snapshot, QString* error) {
  QJsonParseError parse{};
  const QJsonDocument document = QJsonDocument::fromJson(snapshot, &parse);
  const QJsonObject o = document.object();
  // Bytes that do not parse give an empty object, and a missing version reads as 0, so neither can
  // pass for version 1. Beyond this check, missing fields are not errors: they take default
  // values.
  if (parse.error != QJsonParseError::NoError || o["version"].toInt() != kSnapshotVersion) {
    *error = QStringLiteral(
        "Le rapport gardé de cette séance est illisible (écrit par une autre version de la "
        "console, ou abîmé).");
    return std::nullopt;
  }
  SessionData s;
  s.id = qint64(o["id"].toDouble());
  s.centre = {o["centre"]["name"].toString(), o["centre"]["address"].toString()};
  const QJsonObject c = o["candidate"].toObject();
  s.candidate.surname = c["surname"].toString();
  s.candidate.firstName = c["firstName"].toString();
  s.candidate.birthDate = QDate::fromString(c["birthDate"].toString(), Qt::ISODate);
  s.candidate.fileNumber = c["fileNumber"].toString();
  s.candidate.lightVehicles = c["light"].toBool();
  s.candidate.heavyVehicles = c["heavy"].toBool();
  s.examiner = o["examiner"].toString();
  s.station = o["station"].toString();
  s.openedAt = TimeFrom(o["openedAt"]);
  s.closedAt = TimeFrom(o["closedAt"]);
  s.remarks = o["remarks"].toString();
  s.remarkAdditions = AdditionsFrom(o["remarkAdditions"]);
  s.printedAt = TimeFrom(o["printedAt"]);
  // The explicit type is needed because the run cannot be deduced from the reader passed in.
  s.chronoscope = MaybeFrom<ChronoscopeRun>(o["chronoscope"], ChronoscopeFrom);
  s.vcm = MaybeFrom<VcmRun>(o["vcm"], VcmFrom);
  s.voiture = MaybeFrom<VoitureRun>(o["voiture"], VoitureFrom);
  s.lahy = MaybeFrom<LahyRun>(o["lahy"], LahyFrom);
  const QJsonObject others = o["others"].toObject();
  s.others.chronoscope = ArrayFrom<ChronoscopeRun>(others["chronoscope"], ChronoscopeFrom);
  s.others.vcm = ArrayFrom<VcmRun>(others["vcm"], VcmFrom);
  s.others.voiture = ArrayFrom<VoitureRun>(others["voiture"], VoitureFrom);
  s.others.lahy = ArrayFrom<LahyRun>(others["lahy"], LahyFrom);
  for (const auto& v : o["deposits"].toArray()) {
    const QJsonArray d = v.toArray();
    s.deposits.push_back({Deposit::Test(d[0].toInt()), d[1].toInt(), d[2].toInt()});
  }
  if (o["notes"].isArray()) {
    std::array<TestNotes, 4> notes;
    const QJsonArray stored = o["notes"].toArray();
    // Bounded on both sides: entries past the fourth are ignored, and with fewer than four the
    // remaining notes stay empty.
    for (qsizetype i = 0; i < stored.size() && i < qsizetype(notes.size()); ++i) {
      const QJsonObject n = stored[i].toObject();
      notes[std::size_t(i)] = {TextsFrom(n["flags"]), TextsFrom(n["ranks"]),
                               n["history"].toString()};
    }
    s.notes = notes;
  }
  return s;
}

// Compares the two reports as built, not the raw figures, so a change counts only if it alters a
// text or value compared here. Sections are paired by index, which requires both reports to have
// the same tests in the same order.
QStringList ReportDifferences(const SessionData& stored, const SessionData& today) {
  const ReportContent was = BuildReport(stored);
  const ReportContent is = BuildReport(today);
  QStringList out;
  for (std::size_t i = 0; i < was.tests.size(); ++i) {
    const TestSection& a = was.tests[i];
    const TestSection& b = is.tests[i];
    QStringList parts;
    // Flattens all that depends on a test's figures into one list: its score lines, level, verdict
    // and other runs. One value going from 3 to 4 makes the lists differ and gives a single
    // "scores", however many lines changed.
    const auto scores = [](const TestSection& t) {
      QStringList lines;
      for (const ReportLine& line : t.scores) {
        lines << line.label + line.value;
      }
      return lines << t.level << t.verdict << QStringList(t.otherRuns.begin(), t.otherRuns.end());
    };
    if (a.taken != b.taken || scores(a) != scores(b)) {
      parts << QStringLiteral("scores");
    }
    if (a.flags != b.flags) {
      parts << QStringLiteral("validité");
    }
    if (a.ranks != b.ranks) {
      parts << QStringLiteral("rangs locaux");
    }
    if (a.history != b.history) {
      parts << QStringLiteral("séance précédente");
    }
    if (!parts.isEmpty()) {
      // For a section titled T whose scores and flags both changed, this gives "T : scores,
      // validité". Both texts go in with one call, so a "%2" inside a title would not be replaced.
      out << QStringLiteral("%1 : %2").arg(a.title, parts.join(QStringLiteral(", ")));
    }
  }
  if (was.conclusion != is.conclusion) {
    out << QStringLiteral("Conclusion");
  }
  return out;
}

// Takes the stored data by value and turns that copy into the duplicate: the figures stay those of
// the first report, and today's data only supply the differences and the added remarks.
SessionData DuplicateOf(SessionData stored, const QDateTime& madeAt, const QString& digest,
                        const SessionData& today, const QDateTime& now) {
  Reprint reprint;
  reprint.madeAt = madeAt;
  reprint.digest = digest;
  // Compared while `stored` is still as it was read, before the addendum, the new print time and
  // the reprint details are put on it.
  reprint.differences = ReportDifferences(stored, today);
  stored.addendum = AddedSince(stored, today);
  stored.printedAt = now;
  stored.reprint = std::move(reprint);
  return stored;
}

std::optional<ClosedReport> ClosedReportToPrint(const console::StoredReport& stored,
                                                const SessionData& today, const QDateTime& now,
                                                QString* error) {
  // Checked before the snapshot is read, so that no content is used that its digest does not
  // match.
  if (!stored.intact()) {
    *error = QStringLiteral(
        "Le rapport gardé de cette séance ne correspond plus à son empreinte : il a été "
        "modifié hors de la console et n’est pas imprimé.");
    return std::nullopt;
  }
  std::optional<SessionData> made = SessionFromSnapshot(stored.content, error);
  if (!made) {
    return std::nullopt;
  }
  // Never issued, so this printing is the original and keeps the print time it was stored with.
  if (stored.issuedAt.isNull()) {
    ClosedReport original{std::move(*made), true, true};
    original.data.addendum = AddedSince(original.data, today);
    // With no remark added since, the stored PDF can go out as it is. One added remark makes this
    // false, and the PDF is painted again with the addendum; it is still the original, and
    // WriteSessionReport marks it as issued in both cases.
    original.asStored = original.data.addendum.empty();
    return original;
  }
  // Both flags are false: a duplicate is painted from its data, and the issue mark already set is
  // left as it was.
  return ClosedReport{DuplicateOf(std::move(*made), stored.madeAt, stored.digest, today, now),
                      false, false};
}

}  // namespace condora::report
