// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/RecordsWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUuid>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace condora::console {

namespace {

// What the caller keeps of a write not known to be committed.
template <typename Item>
void Keep(Item& item, std::vector<RecordWrite>* left) {
  if (!item.task) {
    left->push_back(std::move(item.write));
  } else if (item.task->kept) {
    left->push_back(*item.task->kept);
  }
}

std::int64_t SizeOf(const RecordWrite& write) {
  return write.kind == RecordWrite::Kind::kRaw ? write.raw.bytes.size() + 64 : 1024;
}

}  // namespace

// A task and where its outcome goes.
struct RecordsWriter::Pending {
  Task task;
  QPointer<QObject> context;
  Done done;
  std::optional<RecordWrite> kept;
};

struct RecordsWriter::Worker {
  struct Item {
    Ticket ticket = 0;
    RecordWrite write;
    std::shared_ptr<Pending> task;  // set for a task, whose `write` is unused
  };
  using RunKey = std::pair<qint64, int>;

  DatabaseTarget target;
  QString consoleId;
  RecordsWriter* owner = nullptr;

  std::mutex mutex;
  std::condition_variable wake;  // for the worker: work, or stop
  std::condition_variable idle;  // for Flush and Finish
  std::list<Item> queue;         // in ticket order
  std::map<RunKey, std::list<Item>::iterator> queuedRuns;
  // The first of the runs queued after the last raw log entry or task (the
  // queue's end when there are none).
  std::list<Item>::iterator trailingRuns = queue.end();
  std::vector<Item> inFlight;  // the transaction under way
  std::uint64_t batches = 0;   // transactions begun, for the stall watch
  Ticket submitted = 0;
  Ticket committed = 0;
  bool refusing = false;  // the last attempt failed
  bool stalled = false;   // the batch in flight is unanswered past kStallMs
  // Set by the owner's timers, on the platform's clock: the refused writes
  // may be tried again; the runs queued alone have waited long enough.
  bool retryDue = false;
  bool runsDue = false;
  QString error;
  bool stopping = false;
  bool exited = false;
  // Set when the file opened is no longer at its path: where to copy it.
  QString moveTo;
  int rawQueued = 0;    // raw log entries and tasks in the queue
  bool urgent = false;  // a caller waits for everything queued
  // Left by Finish while a transaction was unanswered: the worker touches
  // nothing but its own connection, and never ends (see Finish).
  bool abandoned = false;
  std::thread thread;

  int Waiting() const { return int(queue.size() + inFlight.size()); }

  void Erase(std::list<Item>::iterator at) {
    if (at == trailingRuns) {
      ++trailingRuns;
    }
    queue.erase(at);
  }
  std::int64_t bytes = 0;  // raw bytes queued or in flight

  void Queue(Item item) {
    if (!item.task && item.write.kind == RecordWrite::Kind::kRun) {
      const RunKey key{item.write.sessionId, item.write.number};
      // The run queued before and not written yet is superseded: the new
      // one goes last, behind the raw log it was derived from.
      if (auto found = queuedRuns.find(key); found != queuedRuns.end()) {
        Erase(found->second);
      }
      queue.push_back(std::move(item));
      queuedRuns[key] = std::prev(queue.end());
      if (trailingRuns == queue.end()) {
        trailingRuns = std::prev(queue.end());
      }
    } else {
      if (!item.task) {
        bytes += item.write.raw.bytes.size();
      }
      ++rawQueued;  // a raw log entry, or a task: either is written at once
      if (item.task) {
        queue.push_back(std::move(item));
        trailingRuns = queue.end();
      } else {
        // A raw log entry goes before the runs queued since the last entry
        // or task: those were derived from chunks already stored, so a
        // flood's runs never hold back another station's bytes.
        queue.insert(trailingRuns, std::move(item));
      }
    }
  }

  // A derived run waits for the next raw log entry, to go in its
  // transaction, or kRunDelayMs at most (the owner's run timer): at one
  // report a second from each of many stations, each report then costs one
  // commit, not two. The run is rebuilt from the raw log if the program ends
  // before it is written. Refused writes wait for the owner's retry timer.
  bool Ready() const {
    if (stopping) {
      return true;
    }
    if (queue.empty() || (refusing && !retryDue)) {
      return false;
    }
    return rawQueued > 0 || urgent || runsDue;
  }

  // The next transaction: writes in order up to the limits, or one task
  // alone.
  std::vector<Item> TakeBatch() {
    std::vector<Item> batch;
    std::int64_t batchBytes = 0;
    int runs = 0;
    while (!queue.empty() && int(batch.size()) < kBatchWrites &&
           (batch.empty() || batchBytes + SizeOf(queue.front().write) <= kBatchBytes)) {
      Item& front = queue.front();
      if (front.task && !batch.empty()) {
        break;
      }
      if (!front.task && front.write.kind == RecordWrite::Kind::kRun) {
        // A raw log entry that comes meanwhile waits for this transaction
        // only: a flood's many runs go in several.
        if (++runs > kBatchRuns) {
          break;
        }
        queuedRuns.erase({front.write.sessionId, front.write.number});
      } else {
        --rawQueued;
      }
      batchBytes += SizeOf(front.write);
      const bool task = front.task != nullptr;
      batch.push_back(std::move(front));
      Erase(queue.begin());
      if (task) {
        break;
      }
    }
    return batch;
  }

  // A refused batch goes back in front, in its order; a run queued again
  // meanwhile supersedes its copy in the batch.
  void PutBack(std::vector<Item> batch) {
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
      if (it->write.kind == RecordWrite::Kind::kRun) {
        const RunKey key{it->write.sessionId, it->write.number};
        if (queuedRuns.count(key) != 0) {
          continue;
        }
        queue.push_front(std::move(*it));
        queuedRuns[key] = queue.begin();
      } else {
        ++rawQueued;
        queue.push_front(std::move(*it));
      }
    }
    // The runs after the last entry or task, found again.
    trailingRuns = queue.end();
    while (trailingRuns != queue.begin()) {
      const auto before = std::prev(trailingRuns);
      if (before->task || before->write.kind != RecordWrite::Kind::kRun) {
        break;
      }
      trailingRuns = before;
    }
  }

  // Blocks this thread for good. An abandoned worker ends nothing of its
  // own: its connection and this object are left as they are until the
  // process ends.
  void Park(std::unique_lock<std::mutex>& lock) {
    wake.wait(lock, [] { return false; });
  }

  // Copies what the records hold to `to` and goes on there; on failure
  // the writes wait, and the copy is tried again after kRetryMs.
  void Move(std::unique_ptr<Records>& records, const QString& to) {
    QString moveError;
    std::unique_ptr<Records> moved;
    if (records->CopyInto(to, &moveError)) {
      moved = Records::Open(DatabaseTarget::Sqlite(to), &moveError);
    }
    const bool ok = moved != nullptr;
    if (ok) {
      moved->SetConsoleId(consoleId);
      records = std::move(moved);  // the connection to the file gone is closed
    }
    {
      std::lock_guard lock(mutex);
      if (ok) {
        moveTo.clear();
        target = records->target();
        refusing = false;
        error.clear();
      } else {
        refusing = true;
        error = QStringLiteral("la copie des dossiers dans %1 a échoué : %2")
                    .arg(QDir::toNativeSeparators(to), moveError);
      }
    }
    idle.notify_all();
    QMetaObject::invokeMethod(
        owner, [o = owner, ok, to, moveError] { o->Moved(ok, to, moveError); },
        Qt::QueuedConnection);
  }

  void Run(std::promise<QString> opened) {
    QString openError;
    std::unique_ptr<Records> records = Records::Open(target, &openError);
    opened.set_value(records ? QString() : openError);
    if (!records) {
      return;
    }
    records->SetConsoleId(consoleId);
    for (;;) {
      std::vector<RecordWrite> writes;
      std::shared_ptr<Pending> task;
      {
        std::unique_lock lock(mutex);
        // A move of the records to a new file goes first; refused, it waits
        // for the retry timer as refused writes do.
        wake.wait(lock,
                  [this] { return Ready() || (!moveTo.isEmpty() && (!refusing || retryDue)); });
        if (stopping) {
          break;  // what waits is the caller's now
        }
        if (!moveTo.isEmpty()) {
          const QString to = moveTo;
          retryDue = false;
          lock.unlock();
          Move(records, to);
          continue;
        }
        inFlight = TakeBatch();
        retryDue = false;
        if (queue.empty()) {
          urgent = false;
          runsDue = false;
        }
        ++batches;
        if (inFlight.front().task) {
          task = inFlight.front().task;
        } else {
          writes.reserve(inFlight.size());
          for (const Item& item : inFlight) {
            writes.push_back(item.write);
          }
        }
      }
      QString commitError;
      const bool ok =
          task ? task->task(*records, &commitError) : records->Commit(writes, &commitError);
      {
        std::unique_lock lock(mutex);
        if (abandoned) {
          Park(lock);
        }
        stalled = false;
        if (task) {
          // Done, whatever its outcome: its caller is told, and it is not
          // tried again.
          committed = inFlight.back().ticket;
          inFlight.clear();
          QMetaObject::invokeMethod(
              owner,
              [task, ok, commitError] {
                if (task->context) {
                  task->done(ok, commitError);
                }
              },
              Qt::QueuedConnection);
        } else if (ok) {
          for (const Item& item : inFlight) {
            bytes -= item.write.raw.bytes.size();
            // Entries and tasks keep their order; a run may have been
            // passed by an entry, and nothing waits on its ticket.
            if (item.write.kind != RecordWrite::Kind::kRun) {
              committed = std::max(committed, item.ticket);
            }
          }
          if (queue.empty()) {
            committed = submitted;
          }
          inFlight.clear();
          refusing = false;
          error.clear();
        } else {
          PutBack(std::move(inFlight));
          inFlight.clear();
          refusing = true;
          error = commitError;
        }
      }
      idle.notify_all();
      QMetaObject::invokeMethod(
          owner, [o = owner] { o->Publish(); }, Qt::QueuedConnection);
    }
    records.reset();
    std::lock_guard lock(mutex);
    exited = true;
    idle.notify_all();
  }
};

RecordsWriter::RecordsWriter(Records& records)
    : records_(records), keyPrefix_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

RecordsWriter::~RecordsWriter() {
  if (worker_) {
    // What the worker could not commit gets one more chance on the owner's
    // connection; the program's close keeps it in its recovery file first.
    const std::vector<RecordWrite> left = Finish(kRetryMs);
    QString ignored;
    if (!left.empty() && !abandoned_) {
      records_.Commit(left, &ignored);
    }
  }
}

bool RecordsWriter::Start(Platform& platform, QString* error) {
  if (worker_) {
    return true;
  }
  auto worker = std::make_unique<Worker>();
  worker->target = records_.target();
  worker->consoleId = records_.consoleId();
  worker->owner = this;
  std::promise<QString> opened;
  std::future<QString> result = opened.get_future();
  worker->thread = std::thread(&Worker::Run, worker.get(), std::move(opened));
  const QString openError = result.get();
  if (!openError.isEmpty()) {
    worker->thread.join();
    *error = openError;
    return false;
  }
  worker_ = std::move(worker);
  platform_ = &platform;
  stallWatch_ = platform.CreateTimer();
  stallWatch_->SetInterval(500);
  stallWatch_->SetHandler([this] { WatchStall(); });
  stallWatch_->Start();
  retryTimer_ = platform.CreateTimer();
  retryTimer_->SetInterval(kRetryMs);
  retryTimer_->SetHandler([this] { Due(&Worker::retryDue, *retryTimer_); });
  runTimer_ = platform.CreateTimer();
  runTimer_->SetInterval(kRunDelayMs);
  runTimer_->SetHandler([this] { Due(&Worker::runsDue, *runTimer_); });
  if (records_.target().kind == DatabaseTarget::Kind::kSqlite) {
    watchedPath_ = records_.target().path;
    opened_ = IdentityOf(watchedPath_);
    fileWatch_ = platform.CreateTimer();
    fileWatch_->SetInterval(kFileWatchMs);
    fileWatch_->SetHandler([this] { WatchFile(); });
    fileWatch_->Start();
  }
  return true;
}

void RecordsWriter::Due(bool Worker::*flag, Timer& timer) {
  timer.Stop();
  {
    std::lock_guard lock(worker_->mutex);
    // Only for what waits now: a run written meanwhile with a raw log entry
    // leaves nothing for the run timer, and the next run waits its own delay.
    // A move of the records refused waits for the retry timer too.
    (*worker_).*flag = !worker_->queue.empty() || !worker_->moveTo.isEmpty();
  }
  worker_->wake.notify_one();
}

QString RecordsWriter::CopyPathFor(const QString& path, const QDateTime& now) {
  const QFileInfo info(path);
  QString name = info.completeBaseName() + QStringLiteral(".copie-") +
                 now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (!info.suffix().isEmpty()) {
    name += u'.' + info.suffix();
  }
  return info.absoluteDir().filePath(name);
}

void RecordsWriter::WatchFile() {
  if (!worker_ || moving_ || !opened_) {
    return;
  }
  const std::optional<FileIdentity> now = IdentityOf(watchedPath_);
  if (now == opened_) {
    ownWal_ = IdentityOf(watchedPath_ + QStringLiteral("-wal"));
    ownShm_ = IdentityOf(watchedPath_ + QStringLiteral("-shm"));
    return;
  }
  moving_ = true;
  moveFailures_ = 0;
  QString to = CopyPathFor(watchedPath_, QDateTime::currentDateTime());
  for (int n = 2; QFileInfo::exists(to); ++n) {
    to = CopyPathFor(watchedPath_, QDateTime::currentDateTime()) + u'-' + QString::number(n);
  }
  const QString where = QDir::toNativeSeparators(watchedPath_);
  notice_ = (now ? QStringLiteral("Le fichier de dossiers %1 a été remplacé par un autre pendant "
                                  "que la console tournait : elle n’y écrit rien.")
                 : QStringLiteral("Le fichier de dossiers %1 a été supprimé pendant que la "
                                  "console tournait."))
                .arg(where) +
            QStringLiteral(
                " Tout ce qu’elle tenait est recopié dans %1, où elle continue "
                "d’écrire ; les écritures attendent en mémoire d’ici là.")
                .arg(QDir::toNativeSeparators(to));
  copyPath_ = to;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->moveTo = to;
  }
  worker_->wake.notify_one();
  if (onNotice) {
    onNotice(notice_);
  }
  Publish();
}

void RecordsWriter::Moved(bool ok, const QString& path, const QString& error) {
  const QString where = QDir::toNativeSeparators(watchedPath_);
  const QString copy = QDir::toNativeSeparators(path);
  if (ok) {
    QString why;
    if (!records_.MoveTo(path, &why)) {
      std::fprintf(stderr, "condora-console : %s : %s\n", qPrintable(copy), qPrintable(why));
    }
    // Its journal, copied whole, must never be read with another file.
    for (const auto& [suffix, own] :
         {std::pair{QStringLiteral("-wal"), ownWal_}, std::pair{QStringLiteral("-shm"), ownShm_}}) {
      if (own && IdentityOf(watchedPath_ + suffix) == own) {
        QFile::remove(watchedPath_ + suffix);
      }
    }
    watchedPath_ = path;
    opened_ = IdentityOf(path);
    moving_ = false;
    notice_ = QStringLiteral(
                  "Le fichier de dossiers %1 n’est plus celui que la console avait ouvert "
                  "(supprimé ou remplacé) : elle n’y a rien écrit. Tout ce qu’elle tenait est "
                  "dans %2, où elle continue d’écrire. Pour la suite, fermez la console et "
                  "remettez ce fichier à sa place, ou démarrez-la avec --database %2.")
                  .arg(where, copy);
    if (onMoved) {
      onMoved(path);
    }
  } else {
    if (++moveFailures_ > 1) {
      Publish();
      return;  // said once; tried again meanwhile
    }
    notice_ = QStringLiteral(
                  "Le fichier de dossiers %1 n’est plus celui que la console avait ouvert : elle "
                  "n’y écrit rien. Sa copie dans %2 a échoué (%3) ; elle est réessayée toutes les "
                  "%4 s, les écritures attendent en mémoire.")
                  .arg(where, copy, error)
                  .arg(kRetryMs / 1000);
  }
  if (onNotice) {
    onNotice(notice_);
  }
  Publish();
}

void RecordsWriter::WatchStall() {
  if (!worker_) {
    return;
  }
  const std::int64_t now = platform_->clock().NowMicros();
  {
    std::lock_guard lock(worker_->mutex);
    if (worker_->inFlight.empty() || worker_->stalled) {
      return;
    }
    // Timed from when this watch first saw the transaction under way.
    if (worker_->batches != watchedBatch_) {
      watchedBatch_ = worker_->batches;
      watchedSinceUs_ = now;
      return;
    }
    if (now - watchedSinceUs_ < std::int64_t{kStallMs} * 1000) {
      return;
    }
    worker_->stalled = true;
    if (worker_->error.isEmpty()) {
      worker_->error =
          records_.target().kind == DatabaseTarget::Kind::kPostgres
              ? QStringLiteral("le serveur ne répond plus depuis %1 s").arg(kStallMs / 1000)
              : QStringLiteral("le fichier ne répond plus depuis %1 s").arg(kStallMs / 1000);
    }
  }
  worker_->idle.notify_all();
  Publish();
}

RecordsWriter::Ticket RecordsWriter::Submit(RecordWrite write, std::shared_ptr<Pending> task) {
  const Ticket ticket = ++next_;
  if (abandoned_) {
    // The records hang: a write on the caller's thread would hang it too.
    // Only the close's last moments come here, once what waited is kept.
    settled_ = ticket;
    return ticket;
  }
  if (!worker_) {
    if (task) {
      QString error;
      const bool ok = task->task(records_, &error);
      settled_ = ticket;
      if (task->context) {
        task->done(ok, error);
      }
      return ticket;
    }
    if (write.kind == RecordWrite::Kind::kRaw) {
      records_.AppendRaw(write.raw);
    } else {
      records_.SaveRun(write.sessionId, write.number, write.run);
    }
    settled_ = ticket;  // written, or kept by the records to retry
    return ticket;
  }
  {
    std::lock_guard lock(worker_->mutex);
    worker_->submitted = ticket;
    const bool run = !task && write.kind == RecordWrite::Kind::kRun;
    worker_->Queue({ticket, std::move(write), std::move(task)});
    if (worker_->refusing || worker_->stalled) {
      settled_ = ticket;  // waits in memory behind the others
    }
    if (run && runTimer_ && !runTimer_->IsActive()) {
      runTimer_->Start();
    }
  }
  worker_->wake.notify_one();
  return ticket;
}

RecordsWriter::Ticket RecordsWriter::AppendRaw(const RawEntry& entry) {
  RecordWrite write;
  write.kind = RecordWrite::Kind::kRaw;
  write.raw = entry;
  write.raw.key = keyPrefix_ + u'.' + QString::number(next_ + 1);
  return Submit(std::move(write));
}

RecordsWriter::Ticket RecordsWriter::SaveRun(qint64 sessionId, int number, TestRun run) {
  RecordWrite write;
  write.kind = RecordWrite::Kind::kRun;
  write.sessionId = sessionId;
  write.number = number;
  write.run = std::move(run);
  return Submit(std::move(write));
}

RecordsWriter::Ticket RecordsWriter::SaveRuns(std::vector<RunWrite> runs) {
  if (runs.empty()) {
    return next_;
  }
  if (!worker_ || abandoned_) {
    Ticket last = next_;
    for (RunWrite& r : runs) {
      last = SaveRun(r.sessionId, r.number, std::move(r.run));
    }
    return last;
  }
  std::vector<RecordWrite> writes(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    writes[i].kind = RecordWrite::Kind::kRun;
    writes[i].sessionId = runs[i].sessionId;
    writes[i].number = runs[i].number;
    writes[i].run = std::move(runs[i].run);
  }
  Ticket ticket = next_;
  {
    // One hand-over: the worker is kept from its queue once, not once a run.
    std::lock_guard lock(worker_->mutex);
    for (RecordWrite& write : writes) {
      ticket = ++next_;
      worker_->submitted = ticket;
      worker_->Queue({ticket, std::move(write), nullptr});
    }
    if (worker_->refusing || worker_->stalled) {
      settled_ = ticket;  // waits in memory behind the others
    }
    // With no raw log entry to go with, they go when the run timer runs out.
    if (runTimer_ && !runTimer_->IsActive()) {
      runTimer_->Start();
    }
  }
  worker_->wake.notify_one();
  return ticket;
}

RecordsWriter::Ticket RecordsWriter::Perform(Task task, QObject* context, Done done,
                                             std::optional<RecordWrite> kept) {
  auto pending = std::make_shared<Pending>();
  pending->task = std::move(task);
  pending->context = context;
  pending->done = std::move(done);
  pending->kept = std::move(kept);
  return Submit(RecordWrite(), std::move(pending));
}

void RecordsWriter::Publish() {
  if (!worker_) {
    return;
  }
  {
    std::lock_guard lock(worker_->mutex);
    settled_ = std::max(settled_, worker_->committed);
    if (worker_->refusing || worker_->stalled) {
      settled_ = std::max(settled_, worker_->submitted);
    }
    if (worker_->refusing && !worker_->retryDue && retryTimer_ && !retryTimer_->IsActive()) {
      retryTimer_->Start();
    }
  }
  emit settled(settled_);
}

std::int64_t RecordsWriter::waitingBytes() const {
  if (!worker_) {
    return 0;
  }
  std::lock_guard lock(worker_->mutex);
  return worker_->bytes;
}

std::uint64_t RecordsWriter::transactions() const {
  if (!worker_) {
    return 0;
  }
  std::lock_guard lock(worker_->mutex);
  return worker_->batches;
}

int RecordsWriter::waiting() const {
  if (!worker_) {
    return records_.pendingWrites();
  }
  std::lock_guard lock(worker_->mutex);
  return worker_->Waiting();
}

bool RecordsWriter::Committing() const {
  if (!worker_) {
    return false;
  }
  std::lock_guard lock(worker_->mutex);
  return !worker_->inFlight.empty();
}

QString RecordsWriter::lastError() const {
  if (!worker_) {
    return records_.lastError().isEmpty() ? finishError_ : records_.lastError();
  }
  std::lock_guard lock(worker_->mutex);
  return worker_->error;
}

bool RecordsWriter::Retry() {
  if (!worker_) {
    return records_.Retry();
  }
  return waiting() == 0;
}

bool RecordsWriter::Flush(int limitMs) {
  if (!worker_) {
    return records_.Retry();
  }
  bool empty = false;
  {
    std::unique_lock lock(worker_->mutex);
    const Ticket target = worker_->submitted;
    worker_->urgent = true;
    worker_->wake.notify_one();
    worker_->idle.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
      return worker_->committed >= target || worker_->refusing || worker_->stalled ||
             worker_->exited;
    });
    empty = worker_->Waiting() == 0;
  }
  Publish();
  return empty;
}

std::vector<RecordWrite> RecordsWriter::Finish(int limitMs) {
  std::vector<RecordWrite> left;
  if (!worker_) {
    return left;
  }
  Worker& w = *worker_;
  bool ended = false;
  {
    std::unique_lock lock(w.mutex);
    w.urgent = true;
    w.wake.notify_one();
    // Commits what waits, at most `limitMs` more when it keeps coming.
    w.idle.wait_for(lock, std::chrono::milliseconds(limitMs),
                    [&] { return w.Waiting() == 0 || w.refusing || w.stalled; });
    w.stopping = true;
    w.wake.notify_all();
    // The transaction in flight ends within the records' timeouts on a
    // server that runs; one that hangs (stopped, its system acknowledging
    // every packet) may keep it forever.
    ended =
        w.idle.wait_for(lock, std::chrono::milliseconds(kFinishGraceMs), [&] { return w.exited; });
    if (!ended) {
      w.abandoned = true;
      for (Worker::Item& item : w.inFlight) {
        Keep(item, &left);
      }
      w.inFlight.clear();
    }
    for (Worker::Item& item : w.queue) {
      Keep(item, &left);
    }
    w.queue.clear();
    w.trailingRuns = w.queue.end();
    w.rawQueued = 0;
    w.queuedRuns.clear();
    w.bytes = 0;
    finishError_ = w.error;
    if (!ended && finishError_.isEmpty()) {
      finishError_ =
          QStringLiteral("aucune réponse depuis %1 s").arg((limitMs + kFinishGraceMs + 999) / 1000);
    }
  }
  stallWatch_.reset();
  retryTimer_.reset();
  runTimer_.reset();
  fileWatch_.reset();
  if (ended) {
    w.thread.join();
    Publish();
    worker_.reset();
  } else {
    // The worker is blocked in a call to the records that cannot be cut
    // short, and a thread cannot be joined, nor its connection closed, while
    // it runs. So it is left: the thread is detached, and the worker, its
    // connection and its records are never freed, so whatever it does when
    // the call returns (it then parks for good) touches only what is still
    // there; the process ends by its normal path with it still blocked.
    // What it had in flight was handed back above: if it lands after all,
    // the entries' keys keep the recovery file's copy from landing twice.
    abandoned_ = true;
    w.thread.detach();
    static std::vector<Worker*>* const abandoned = new std::vector<Worker*>();
    abandoned->push_back(worker_.release());
  }
  return left;
}

}  // namespace condora::console
