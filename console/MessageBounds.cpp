// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/MessageBounds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace condora::console {

namespace {

// A whole-number field read as 64 bits, so that a figure too large for the
// station's 32-bit counters is seen for what it is instead of failing to read.
std::optional<std::int64_t> Whole(QByteArrayView field) {
  std::int64_t value = 0;
  const char* end = field.constData() + field.size();
  const auto result = std::from_chars(field.constData(), end, value);
  if (result.ec != std::errc() || result.ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> Real(QByteArrayView field) {
  double value = 0;
  const char* end = field.constData() + field.size();
  const auto result = std::from_chars(field.constData(), end, value);
  if (result.ec != std::errc() || result.ptr != end) {
    return std::nullopt;
  }
  return value;
}

QString Text(QByteArrayView field) { return QString::fromLatin1(field); }

// Checks one field; the first failing check gives the reason.
class Judge {
 public:
  explicit Judge(const LinkMessage& message) : message_(message) {}

  // Field `index` a whole number from `low` to `high`; its value (0 when
  // unreadable or already judged out of range).
  std::int64_t Count(int index, std::int64_t low, std::int64_t high, const char* what) {
    const std::optional<std::int64_t> v = Whole(message_.field(index));
    if (!v) {
      return 0;  // out of form: the derivation counts it
    }
    if (!Written(index, what)) {
      return *v;
    }
    if (*v < low || *v > high) {
      Fail(QStringLiteral("%1 %2 hors de [%3 ; %4]")
               .arg(QString::fromUtf8(what), Text(message_.field(index)))
               .arg(low)
               .arg(high));
    }
    return *v;
  }

  double Time(int index, double high, const char* what) {
    const std::optional<double> v = Real(message_.field(index));
    if (!v) {
      return 0;
    }
    if (!Written(index, what)) {
      return *v;
    }
    if (!std::isfinite(*v) || *v < 0 || *v > high) {
      Fail(QStringLiteral("%1 %2 hors de [0 ; %3]")
               .arg(QString::fromUtf8(what), Text(message_.field(index)))
               .arg(high, 0, 'f', 0));
    }
    return *v;
  }

  // Whether field `index` is written as the station's "%d" and "%.02f"
  // write a figure: no zero before another digit ("007", "00.50") and no
  // sign on a zero ("-0"). A figure written otherwise comes from no station.
  bool Written(int index, const char* what) {
    const QByteArrayView field = message_.field(index);
    const QByteArrayView digits = field.startsWith('-') ? field.sliced(1) : field;
    const bool leadingZero = digits.size() > 1 && digits[0] == '0' && digits[1] != '.';
    const bool signedZero = field.startsWith('-') && Real(digits) == 0.0;
    if (leadingZero || signedZero) {
      Fail(QStringLiteral("%1 %2 : aucun poste n'écrit un nombre ainsi")
               .arg(QString::fromUtf8(what), Text(field)));
      return false;
    }
    return true;
  }

  void Fail(const QString& reason) {
    // The first reason is kept because one bad figure often breaks a later check as well. For
    // "vcm;-1;0;47;" the error count fails first, then the omissions fail against a limit of -1,
    // and the reason still names the errors.
    if (!reason_) {
      reason_ = reason;
    }
  }

  std::optional<QString> reason() const { return reason_; }

 private:
  // Held by reference, so the message must outlive the Judge.
  const LinkMessage& message_;
  std::optional<QString> reason_;
};

// A "%.02f" field in hundredths, as written (the fields are judged in form
// and range before).
std::int64_t Hundredths(QByteArrayView field) {
  return std::llround(Real(field).value_or(0) * 100.0);
}

// Whether a mean written in hundredths can be `time` hundredths over
// `count` errors, each figure rounded to the hundredth as the station
// writes it: within half a hundredth for each.
bool MeanFits(std::int64_t mean, std::int64_t count, std::int64_t time) {
  if (count == 0) {
    return mean == 0 && time == 0;  // no error yet: no time, no mean
  }
  if (time < 0) {
    return false;
  }
  return std::abs(double(mean * count - time)) <= 0.5 * double(count) + 0.5;
}

// Why the figures of a Lahy message cannot be one run's, or nothing. The
// error time is part of the total, and the mean per error is the error time
// over the count as the tick before the end left them: the end's tick may
// have added 0.1 to the error time, and one error. (The count is not the
// run's own: runs started from the console without the window shown again
// add up their errors, so it bounds nothing else.)
std::optional<QString> LahyInconsistency(const LinkMessage& message, std::int64_t errors) {
  const std::int64_t errorTime = Hundredths(message.field(1));
  const std::int64_t mean = Hundredths(message.field(2));
  const std::int64_t total = Hundredths(message.field(3));
  constexpr std::int64_t kTick = 10;  // 0.1 in hundredths
  if (errorTime > total) {
    return QStringLiteral("temps d'erreur %1 supérieur au temps total %2")
        .arg(Text(message.field(1)), Text(message.field(3)));
  }
  const bool fits = MeanFits(mean, errors, errorTime) ||
                    (errors > 0 && MeanFits(mean, errors, errorTime - kTick)) ||
                    (errors > 0 && MeanFits(mean, errors - 1, errorTime - kTick));
  if (!fits) {
    return QStringLiteral("temps moyen par erreur %1 : ne peut être %2 pour %3 erreur(s)")
        .arg(Text(message.field(2)), Text(message.field(1)))
        .arg(errors);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ChronoProgress> ProgressOf(const LinkMessage& message) {
  if (message.id != MessageKind::kChronoNext) {
    return std::nullopt;
  }
  const QByteArrayView progress = message.field(0);
  const qsizetype slash = progress.indexOf('/');
  if (slash < 0 || progress.sliced(slash + 1).contains('/')) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> k = Whole(progress.first(slash));
  const std::optional<std::int64_t> n = Whole(progress.sliced(slash + 1));
  if (!k || !n) {
    return std::nullopt;
  }
  // Held within int so that a caller can compare; PlausibleProgress judges.
  const auto clamp = [](std::int64_t v) {
    return int(std::clamp<std::int64_t>(v, -1, std::numeric_limits<int>::max()));
  };
  return ChronoProgress{clamp(*k), clamp(*n)};
}

std::optional<ChronoProgress> PlausibleProgress(const LinkMessage& message) {
  const std::optional<ChronoProgress> p = ProgressOf(message);
  // The count has to equal the programme's length exactly, so "18/18" is refused although its step
  // is within its own count. Steps are numbered from 1.
  if (!p || p->count != kProgrammeSteps || p->step < 1 || p->step > p->count) {
    return std::nullopt;
  }
  return p;
}

std::optional<QString> OutOfBounds(const LinkMessage& message) {
  Judge judge(message);
  switch (message.id) {
    case MessageKind::kChronoNext:
      if (ProgressOf(message) && !PlausibleProgress(message)) {
        judge.Fail(QStringLiteral("étape %1 : le programme a %2 étapes")
                       .arg(Text(message.field(0)))
                       .arg(kProgrammeSteps));
      }
      break;
    case MessageKind::kChronoscope1:
    case MessageKind::kChronoscope2: {
      judge.Time(0, kReactionWindowMs, "moyenne");
      judge.Time(1, kReactionWindowMs, "écart type");
      const std::int64_t additions = judge.Count(2, 0, kProgrammeSteps, "touches fausses");
      const std::int64_t missed = judge.Count(3, 0, kProgrammeSteps, "oublis");
      const std::int64_t total = judge.Count(4, 0, kProgrammeSteps, "erreurs");
      if (additions + missed > kProgrammeSteps || total != additions + missed) {
        judge.Fail(QStringLiteral("erreurs %1 pour %2 touches fausses et %3 oublis sur %4 étapes")
                       .arg(total)
                       .arg(additions)
                       .arg(missed)
                       .arg(kProgrammeSteps));
      }
      break;
    }
    case MessageKind::kVoiture: {
      judge.Time(0, kCoordinationMaxMeanMs, "temps moyen voiture 1");
      judge.Time(1, kCoordinationMaxMeanMs, "temps moyen voiture 2");
      judge.Time(2, kCoordinationMaxMeanMs, "temps moyen des deux voitures");
      const std::int64_t car1 = judge.Count(3, 0, kCoordinationMaxExits, "sorties voiture 1");
      const std::int64_t car2 = judge.Count(4, 0, kCoordinationMaxExits, "sorties voiture 2");
      const std::int64_t both = judge.Count(5, 0, 2 * kCoordinationMaxExits, "sorties");
      if (both != car1 + car2) {
        judge.Fail(
            QStringLiteral("%1 sorties en tout pour %2 et %3").arg(both).arg(car1).arg(car2));
      }
      break;
    }
    case MessageKind::kVcm: {
      const std::int64_t errors = judge.Count(0, 0, kVcmMaxErrors, "erreurs");
      judge.Count(1, 0, errors, "omissions");
      judge.Count(2, 0, kVcmMaxSeconds, "durée");
      break;
    }
    case MessageKind::kLahy: {
      const std::int64_t errors = judge.Count(0, 0, kLahyMaxErrors, "erreurs");
      judge.Time(1, kLahyMaxTime, "temps d'erreur");
      judge.Time(2, kLahyMaxTime, "temps moyen par erreur");
      judge.Time(3, kLahyMaxTime, "temps total");
      if (!judge.reason()) {
        if (const std::optional<QString> why = LahyInconsistency(message, errors)) {
          judge.Fail(*why);
        }
      }
      break;
    }
    case MessageKind::kFinishChrono1:
    case MessageKind::kFinishChrono2:
    case MessageKind::kVtrFin:
    case MessageKind::kLahFin:
    case MessageKind::kLinkTest:
    case MessageKind::kNoSound:
      break;
  }
  return judge.reason();
}

}  // namespace condora::console
