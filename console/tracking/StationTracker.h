// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "console/connection/LinkSocket.h"
#include "console/connection/StationConnection.h"
#include "console/derivation/Derivation.h"
#include "console/derivation/StationProgress.h"
#include "console/records/Records.h"
#include "console/records/RecordsWriter.h"
#include "console/tracking/StationReading.h"
#include "link/MessageReader.h"

namespace condora::console {

// A station of the centre as the examiner lists it.
struct StationEntry {
  QString name;
  QString host;
  quint16 port = 1233;
  // Added for this run by --station, not kept in the settings.
  bool forThisRun = false;
};

// One station followed by the console: its connection, what its messages
// tell, and the session open on it. Every byte received is put in the
// records' raw log before anything reads it; the session's runs are derived
// from the same bytes and stored as they change.
class StationTracker : public QObject {
  Q_OBJECT

 public:
  using SocketFactory = std::function<std::unique_ptr<LinkSocket>()>;
  // Wall-clock milliseconds since 1970 UTC, for the records.
  using WallClock = std::function<std::int64_t()>;

  // Takes up the session left open on this station by an earlier run of
  // the console, rebuilt from its raw log, then connects.
  StationTracker(Platform& platform, Records& records, StationEntry entry,
                 std::unique_ptr<LinkSocket> socket, WallClock wallClock);
  ~StationTracker() override;

  const StationEntry& entry() const { return entry_; }
  // A new address: the connection starts over.
  void SetEntry(StationEntry entry);

  StationConnection& connection() { return connection_; }
  const StationConnection& connection() const { return connection_; }
  QString ConnectionText() const;

  // When the station's last bytes arrived (null before any).
  const QDateTime& lastMessageAt() const { return lastMessageAt_; }
  // "Chronoscope : stimulus 5/17", "Aucun test en cours", ...
  QString ProgressText() const;
  // The warning for the examiner: a run started from here that brings no
  // message, a write to the records that failed, unreadable bytes.
  QString WarningText() const;
  const StationProgress& progress() const { return progress_; }
  // Whether the figures of the run in progress are current.
  bool FiguresCurrent() const;

  // Sends a command word; false when the station is not connected.
  bool Send(Command command);
  // Sends a start word that starts a completed test again, with why
  // (RerunNote): kept with the word in the raw log and with the new run.
  bool SendAgain(Command command, const QString& note);

  // The session open on the station.
  bool HasOpenSession() const { return session_.has_value(); }
  // The open session belongs to another console sharing the records: it is
  // followed and shown, its derived rows are never written from here.
  bool FollowsOnly() const { return session_ && !records_.Owns(*session_); }
  const std::optional<Session>& session() const { return session_; }
  const std::optional<Candidate>& candidate() const { return candidate_; }
  // The session's runs as last shown: read on a thread of their own, and
  // handed to the windows at most every kViewMs.
  const SessionDerivation& derivation() const;
  // Their level, verdict and conclusion, worked out with them.
  const Interpretation& interpretation() const { return interpretation_; }
  static constexpr int kViewMs = 50;
  // "DUPONT Marie" while a session is open, empty otherwise.
  QString SessionText() const;
  // Whether a session can be opened now: none open or being opened, and the
  // station held by this console; false with the reason.
  bool CanOpenSession(QString* error) const;
  // Opens a session for the candidate on a station this console holds. The
  // records' writer stores it in its order among the station's bytes (the
  // candidate first when they have no id yet, then the session), and only
  // then is it taken up here: the bytes that come from then on are its
  // own, and the station is told to forget the previous candidate. `done`
  // is told on this thread whether it is open, with the reason when not.
  // False at once, with the reason, when it cannot be asked now.
  using Done = std::function<void(bool ok, const QString& error)>;
  bool OpenSession(const Candidate& candidate, const QString& examiner, const QString& centreName,
                   const QString& centreAddress, QString* error, Done done = {});
  // A session asked for and not answered by the records yet.
  bool opening() const { return opening_; }
  // Closes the open session: the close is written by the records' writer
  // in its order among the station's bytes, so what the station sent before
  // it is stored (and read into the session's runs) first; `done` is told
  // on this thread whether it is closed (it stays open when not). Bytes
  // received meanwhile belong to no session.
  void CloseSession(Done done);
  // A close asked and not answered by the records yet.
  bool closing() const { return closing_; }

  // Whether every run of the session derived so far is in the records (the
  // writer may hold a run back a little to share a transaction); `changed`
  // is sent when they land.
  bool RunsStored() const { return runsTicket_ == 0; }

  // The test whose run is under way on the station, as its messages and the
  // words sent tell it, whatever session it belongs to; nothing when none.
  std::optional<TestId> RunUnderWay() const;
  // Ends the run under way on the station unscored, with the words that stop
  // it and close its window; false when the station is not connected.
  bool InterruptRun();

  // Whether the station said it has no audio output.
  bool stationHasNoSound() const { return noSound_; }

  // Unreadable bytes the station has sent since the console started.
  std::int64_t unreadableBytes() const { return unreadable_; }

  // Called with each chunk received once its write has settled, before it
  // is read (for a trace of what the console holds as received).
  std::function<void(const QByteArray& bytes)> onArrived;

 signals:
  void changed();

 private:
  // Bytes received or a command word sent, stored and waiting for its write
  // to settle before it is read.
  // A connection made or lost is read in its place among them.
  struct Unread {
    enum class Kind { kBytes, kConnected, kLost };
    RecordsWriter::Ticket ticket = 0;
    RawEntry raw;
    Kind kind = Kind::kBytes;
  };
  struct Reading;
  void Received(const QByteArray& bytes);
  void Sent(Command command);
  // The words asked to be sent and not sent yet (the link spaces them), in
  // order, each with why it is sent (empty for most), for its raw log entry.
  // Every word goes through Send or SendAgain, so that this is the link's
  // own queue.
  std::deque<std::pair<Command, QString>> sending_;
  void ReadSettled();
  // Runs `step` on the station's reading, in order: on the reading thread
  // when the records are written on one, here otherwise.
  void Post(std::function<void(StationReading&)> step);
  // The reading has something new to show: asked for, at most every
  // kViewMs.
  void ViewReady();
  void AskView();
  void Show(StationReading::View view);
  void StateChanged();
  // The session stored for this station, taken up.
  void Opened(const Session& session, const Candidate& candidate);
  void Written();
  void ArmDeadline();
  std::int64_t MonoMs() const;
  RawEntry Entry(RawEntry::Direction direction, const QByteArray& bytes) const;

  Platform& platform_;
  Records& records_;
  StationEntry entry_;
  WallClock wallClock_;
  StationConnection connection_;
  std::deque<Unread> unread_;
  // The station is not read while the records' writer has too much waiting.
  bool readingPaused_ = false;
  std::unique_ptr<Timer> deadline_;
  std::unique_ptr<Timer> retry_;
  std::optional<Session> session_;
  std::optional<Candidate> candidate_;
  bool wasConnected_ = false;
  // The writer's ticket of the last run saved, until it has settled.
  RecordsWriter::Ticket runsTicket_ = 0;
  bool closing_ = false;
  bool opening_ = false;
  QString writerError_;

  // What reads the station's bytes, and the thread it runs on (none when
  // the records are written on this thread).
  std::shared_ptr<Reading> reading_;
  std::shared_ptr<ReadingThread> thread_;
  // What is shown, from the reading's last view.
  StationProgress progress_;
  SessionDerivation shown_;
  std::uint64_t shownEpoch_ = 0;
  qint64 shownSession_ = 0;
  Interpretation interpretation_;
  QDateTime lastMessageAt_;
  bool noSound_ = false;
  std::int64_t unreadable_ = 0;
  std::unique_ptr<Timer> viewTimer_;
  std::int64_t lastViewUs_ = std::numeric_limits<std::int64_t>::min() / 2;
  bool viewAsked_ = false;
};

}  // namespace condora::console
