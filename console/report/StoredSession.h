// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "console/records/Records.h"
#include "console/report/SessionSource.h"
#include "link/Messages.h"
#include "tests/chronoscope/Programme.h"

namespace condora::report {

// A session as a station's examiner link delivers it, into real records: the
// command words the console sent and the bytes it received, with their
// arrival times.
class StoredSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QString error;
    records_ = console::Records::Open(
        console::DatabaseTarget::Sqlite(folder_.filePath(QStringLiteral("records.sqlite"))),
        &error);
    ASSERT_TRUE(records_) << error.toStdString();
    console::Candidate candidate;
    candidate.surname = QStringLiteral("Moreau");
    candidate.firstName = QStringLiteral("Théo");
    candidate.birthDate = QDate(2001, 7, 2);
    candidate.fileNumber = QStringLiteral("F-77");
    candidate.categories = console::Categories::kHeavy;
    candidateId_ = *records_->AddCandidate(candidate, &error);
    console::Session session;
    session.candidateId = candidateId_;
    session.examiner = QStringLiteral("Mme Petit");
    session.stationName = QStringLiteral("Poste 1");
    session.stationHost = QStringLiteral("127.0.0.1");
    session.stationPort = 1233;
    session.centreName = QStringLiteral("Centre de Tours");
    session.centreAddress = QStringLiteral("3, place Jean-Jaurès");
    session.openedAt = QDateTime::fromMSecsSinceEpoch(t_, Qt::UTC);
    session.remarks = QStringLiteral("RAS");
    sessionId_ = *records_->OpenSession(session, &error);
  }

  void Sent(const QByteArray& word) { Log(console::RawEntry::Direction::kSent, word); }
  void Received(const QByteArray& bytes) { Log(console::RawEntry::Direction::kReceived, bytes); }
  void Wait(double ms) { t_ += static_cast<std::int64_t>(std::llround(ms)); }

  // A chronoscope run in mode 1: a wrong key at step 6, a miss at step 11,
  // the stimulus of `lateStep` presented `lateMs` late. Each tick's progress
  // and statistics come in one read; the read of `lostStep` never reaches
  // the console.
  void Chronoscope(int lateStep, int lateMs, int lostStep = 0) {
    Sent("gochronoscope1");
    Wait(2);
    Received(ChronoNextMessage(1, 17, kLight));
    const auto& lines = Programme::BuiltInLines();
    std::vector<double> correct;
    int additions = 0, missed = 0;
    const auto stats = [&] {
      double sum = 0, squares = 0;
      for (double rt : correct) sum += rt;
      const double mean = correct.empty() ? 0 : sum / double(correct.size());
      for (double rt : correct) squares += (rt - mean) * (rt - mean);
      const double deviation = correct.empty() ? 0 : std::sqrt(squares / double(correct.size()));
      return ChronoscopeStatsMessage(1, mean, deviation, additions, missed, additions + missed);
    };
    for (int k = 1; k <= 17; ++k) {
      Wait(3000 + ParseProgrammeLine(lines[k - 1]).delay + (k == lateStep ? lateMs : 0));
      const QString next = k < 17 ? ParseProgrammeLine(lines[k]).stimulus : QStringLiteral("-");
      if (k != lostStep) {
        Received(ChronoNextMessage(k, 17, next) + stats());
      }
      if (k == strayAfterStep_) {
        // A message of its own between two stimuli, taking no time from them.
        Wait(100);
        Received(stray_);
        Wait(-100);
      }
      if (k == 6) {
        ++additions;
      } else if (k == 11) {
        ++missed;
      } else {
        correct.push_back(240 + 5 * k);
      }
    }
    Wait(2000);
    Received(stats());
    Wait(100);
    Received(FinishChronoMessage());
    Wait(2000);
    Received(FinishChronoMessage());
  }

  // A VCM series, then a coordination run whose "vtrfin" comes `endMs` after
  // its fiftieth report.
  void OtherTests(int endMs = 300) {
    Wait(60000);
    Sent("govcm");
    Wait(47000);
    Received(VcmMessage(2, 1, 47));
    Wait(60000);
    Sent("govoiture");
    for (int second = 1; second <= 50; ++second) {
      Wait(1000);
      const int exits = second / 10;
      Received(VoitureMessage(exits ? 500 : 0, 0, exits ? 500 : 0, exits, 0, exits));
    }
    Wait(endMs);
    Received(VtrFinMessage());
  }

  std::optional<SessionData> Load() {
    QString error;
    EXPECT_TRUE(records_->RebuildSession(sessionId_, &error)) << error.toStdString();
    std::optional<SessionData> data = LoadSession(*records_, sessionId_, &error);
    EXPECT_TRUE(data) << error.toStdString();
    return data;
  }

  // Received on its own 100 ms after that step's stimulus, when set.
  int strayAfterStep_ = 0;
  QByteArray stray_;

  QTemporaryDir folder_;
  std::unique_ptr<console::Records> records_;
  qint64 candidateId_ = 0;
  qint64 sessionId_ = 0;
  std::int64_t t_ = 1'797'000'000'000;  // ms since 1970

 private:
  void Log(console::RawEntry::Direction direction, const QByteArray& bytes) {
    console::RawEntry entry;
    entry.stationName = QStringLiteral("Poste 1");
    entry.stationAddress = QStringLiteral("127.0.0.1:1233");
    entry.sessionId = sessionId_;
    entry.direction = direction;
    entry.atMs = t_;
    entry.bytes = bytes;
    ASSERT_EQ(records_->AppendRaw(entry), console::WriteStatus::kWritten);
  }
};

}  // namespace condora::report
