// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/ConsoleProgram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "console/RecordsReader.h"
#include "console/RecordsWriter.h"
#include "console/RecoveryFile.h"
#include "console/Wording.h"
#include "console/connection/TcpLinkSocket.h"
#include "console/norms/LocalNorms.h"
#include "console/report/SessionReportPanel.h"
#include "console/tracking/SessionView.h"
#include "console/ui/CandidateDialog.h"
#include "console/ui/DialogParts.h"
#include "console/ui/JournalWindow.h"
#include "console/ui/NotesLoader.h"
#include "console/ui/PastSessionsWindow.h"
#include "console/ui/RerunDialog.h"
#include "console/ui/SessionWindow.h"
#include "console/ui/SettingsDialog.h"
#include "console/ui/StationListWindow.h"
#include "desktop/ProgramIcon.h"
#include "link/LinkTls.h"
#include "platform/LatenessProbe.h"
#include "platform/RealPlatform.h"
#include "platform/Termination.h"
#include "widgetkit/GuardedApplication.h"

namespace condora::console {

namespace {

Categories CategoriesOf(const CandidateFields& f) {
  if (f.light && f.heavy) {
    return Categories::kBoth;
  }
  return f.heavy ? Categories::kHeavy : Categories::kLight;
}

QString ChoiceLabel(const Candidate& c) {
  return QStringLiteral("%1 %2 — né(e) le %3 — dossier %4")
      .arg(c.surname.toUpper(), c.firstName, DateText(c.birthDate), c.fileNumber);
}

// Why the windows cannot be shown, or empty: on a desktop of X11 or Wayland,
// neither display is named (and no other platform was asked for).
QString NoDisplay() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  return QString();
#else
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    return QString();
  }
  return QStringLiteral(
      "pas d'affichage : ni DISPLAY ni WAYLAND_DISPLAY n'est défini (--export-csv et --report "
      "marchent sans)");
#endif
}

// Qt's messages while the application is made, held back: when the display
// cannot be opened the console says so in one line of its own instead.
std::vector<std::pair<QtMsgType, QString>>& HeldStartupMessages() {
  static std::vector<std::pair<QtMsgType, QString>> held;
  return held;
}

void EndOnFatalStartupMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    const QString display =
        qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
    std::fprintf(stderr, "condora-console : l'affichage « %s » ne peut pas être ouvert\n",
                 qPrintable(display));
    std::fflush(stderr);
    std::_Exit(kBadOptionsExitStatus);
  }
  HeldStartupMessages().emplace_back(type, message);
}

void ReleaseStartupMessages() {
  qInstallMessageHandler(nullptr);
  for (const auto& [type, text] : HeldStartupMessages()) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
  }
  HeldStartupMessages().clear();
}

}  // namespace

ConsoleProgram::ConsoleProgram(Platform& platform, ConsoleOptions options, Environment environment)
    : platform_(platform), options_(std::move(options)), environment_(std::move(environment)) {}

ConsoleProgram::~ConsoleProgram() {
  QString ignored;
  Shutdown(&ignored);
  // Each window leaves its map as it goes: delete them from copies.
  std::map<StationTracker*, QPointer<SessionWindow>> live;
  live.swap(live_);
  std::map<qint64, QPointer<SessionWindow>> past;
  past.swap(pastWindows_);
  for (auto& [tracker, window] : live) {
    delete window;
  }
  for (auto& [id, window] : past) {
    delete window;
  }
}

// Reads console.json; whether the file may be replaced by a later save (not
// when what is there was not read and no copy of it could be kept).
bool ConsoleProgram::LoadSettings() {
  settingsPath_ = DefaultSettingsPath(environment_);
  LoadedSettings loaded = LoadConsoleSettings(settingsPath_);
  settings_ = loaded.settings;
  lastExaminer_ = settings_.examiner;
  bool fileMayBeReplaced = loaded.notice.isEmpty();
  if (!loaded.notice.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(loaded.notice));
  }
  if (!loaded.error.isEmpty()) {
    // The damaged file is kept aside before anything writes a new one.
    const QString copy = settingsPath_ + QStringLiteral(".illisible");
    QString why;
    fileMayBeReplaced =
        !loaded.damagedBytes.isEmpty() && KeepDamagedCopy(copy, loaded.damagedBytes, &why);
    if (fileMayBeReplaced) {
      ShowError(
          loaded.error +
          QStringLiteral(" Une copie en est gardée dans %1.").arg(QDir::toNativeSeparators(copy)));
    } else {
      ShowError(loaded.error);
    }
  }
  return fileMayBeReplaced;
}

// Opens the records the options name (or the default file) and gives them
// this console's id, made and kept on the first start.
bool ConsoleProgram::OpenRecords(bool settingsMayBeSaved, QString* error) {
  DatabaseTarget target = DatabaseTarget::Sqlite(DefaultDatabasePath(environment_));
  if (!options_.database.isEmpty()) {
    std::optional<DatabaseTarget> given = DatabaseTarget::Parse(options_.database, error);
    if (!given) {
      return false;
    }
    target = *given;
  }
  records_ = Records::Open(target, error);
  if (!records_) {
    return false;
  }
  if (settings_.consoleId.isEmpty()) {
    // Made once and kept, so that this console finds its own sessions
    // again after a restart.
    settings_.consoleId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString why;
    if (settingsMayBeSaved && !SaveConsoleSettings(settingsPath_, settings_, &why)) {
      ShowError(why);
    }
  }
  records_->SetConsoleId(settings_.consoleId);
  records_->SetJournalActor({settings_.examiner, settings_.consoleId, {}});
  // What an earlier run could not store at its close goes in first.
  recoveryPlaces_ = RecoveryPlaces(
      target, QFileInfo(DefaultDatabasePath(environment_)).absolutePath(), QDir::tempPath());
  for (const QString& said : ReplayRecoveryFiles(*records_, recoveryPlaces_).notReplayed) {
    std::fprintf(stderr, "condora-console : %s\n", qPrintable(said));
    ShowError(said);
  }
  if (!records_->writer().Start(platform_, error)) {
    return false;
  }
  reader_ = std::make_unique<RecordsReader>(target);
  // The records file removed or replaced under the console: said at once,
  // and the other connections follow the writer to the copy it makes.
  records_->writer().onNotice = [this](const QString& notice) {
    std::fprintf(stderr, "condora-console : %s\n", qPrintable(notice));
    ShowError(notice);
  };
  records_->writer().onMoved = [this](const QString& path) {
    const DatabaseTarget copy = DatabaseTarget::Sqlite(path);
    reader_->Retarget(copy);
    recoveryPlaces_ = RecoveryPlaces(
        copy, QFileInfo(DefaultDatabasePath(environment_)).absolutePath(), QDir::tempPath());
    if (past_) {
      past_->Refresh();
    }
  };
  ShareJournalActor();
  if (settings_.purgeDays > 0) {
    QString purgeError;
    const std::optional<int> purged =
        records_->PurgeOlderThan(settings_.purgeDays, QDateTime::currentDateTimeUtc(), &purgeError);
    // What was purged leaves no trace in the records' files either.
    if (!purged || (*purged > 0 && !records_->EraseFreedTraces(&purgeError))) {
      ShowError(purgeError);
    }
  }
  return true;
}

// The centre's stations, from the settings and the command line, and the
// station list that shows them.
void ConsoleProgram::MakeCentre() {
  centre_ = std::make_unique<Centre>(
      platform_, *records_,
      [this] {
        return std::make_unique<TcpLinkSocket>(DeadPeerTimes{}, [this] { return linkKey_; });
      },
      [] { return QDateTime::currentMSecsSinceEpoch(); });
  list_ = std::make_unique<StationListWindow>(platform_, *centre_);
  for (const StationAddress& s : settings_.stations) {
    centre_->Add({s.name, s.host, quint16(s.port), false});
  }
  for (const StationAddress& s : options_.stations) {
    if (centre_->Find(s.name) != nullptr) {
      std::fprintf(stderr, "condora-console : --station %s : le poste est déjà dans la liste\n",
                   qPrintable(s.name));
      continue;
    }
    centre_->Add({s.name, s.host, quint16(s.port), true});
  }
  centre_->onKeptEntriesChanged = [this] { SaveStations(); };
}

// What the station list's buttons open.
void ConsoleProgram::WireStationList() {
  list_->onOpenSession = [this](StationTracker& tracker) {
    AskOverRunUnderWay(tracker, list_.get(), QStringLiteral("d’ouvrir une séance"),
                       [this, t = &tracker] { AskForCandidate(*t); });
  };
  list_->onShowSession = [this](StationTracker& tracker) {
    if (tracker.HasOpenSession()) {
      ShowLiveSession(tracker);
    }
  };
  WireStationListWindows();
}

void ConsoleProgram::AskForCandidate(StationTracker& tracker) {
  StationTracker* t = &tracker;
  auto* dialog = new CandidateDialog(
      list_.get(), tracker.entry().name, {}, lastExaminer_,
      [](const CandidateFields& f) { return CheckCandidateFields(f, QDate::currentDate()); },
      [this, t](qint64 id, const CandidateFields& fields,
                const std::function<void(const QString&)>& answer) {
        // A refusal is said in the dialog, which keeps what was typed.
        QString why;
        if (!OpenSession(*t, id, fields, &why, [answer](bool ok, const QString& refused) {
              answer(ok ? QString() : refused);
            })) {
          answer(why);
        }
      });
  // The registered candidates come from the reader; the form for a new
  // one can be typed into meanwhile.
  dialog->ShowChoicesPending();
  reader_->Read(
      dialog, [](Records& records, QString*) { return records.SearchCandidates(QString()); },
      [dialog](const std::vector<Candidate>& registered) {
        std::vector<CandidateChoice> choices;
        for (const Candidate& c : registered) {
          choices.push_back({c.id, ChoiceLabel(c)});
        }
        dialog->SetChoices(std::move(choices));
      },
      [dialog](const QString& error) { dialog->ShowChoicesError(error); });
  dialog->open();
}

void ConsoleProgram::AskOverRunUnderWay(StationTracker& tracker, QWidget* parent,
                                        const QString& action, std::function<void()> then) {
  const std::optional<TestId> test = tracker.RunUnderWay();
  if (!test) {
    then();
    return;
  }
  QStringList words;
  for (Command command : InterruptWords(*test)) {
    words << QStringLiteral("« %1 »").arg(QString::fromLatin1(WordOf(command)));
  }
  StationTracker* t = &tracker;
  AskToConfirm(
      parent, QStringLiteral("Test en cours"),
      QStringLiteral("Le test %1 est en cours sur le poste %2.\n\nAttendez la fin du passage "
                     "avant %3, ou interrompez-le\u00a0: le poste reçoit %4 et le passage n’est "
                     "pas noté.")
          .arg(TestName(*test), tracker.entry().name, action, words.join(QStringLiteral(" puis "))),
      QStringLiteral("Interrompre le test"),
      [this, t, then = std::move(then)] {
        if (!t->InterruptRun()) {
          ShowError(QStringLiteral("Le poste %1 n’est pas connecté : le test n’a pas pu être "
                                   "interrompu.")
                        .arg(t->entry().name));
          return;
        }
        then();
      },
      QStringLiteral("Attendre"));
}

void ConsoleProgram::WireStationListWindows() {
  list_->onPastSessions = [this] {
    if (!past_) {
      past_ = std::make_unique<PastSessionsWindow>(*reader_, platform_);
      past_->setAttribute(Qt::WA_QuitOnClose, false);
      past_->onShowSession = [this](qint64 id) { ShowPastSession(id); };
      past_->currentCentre = [this] {
        return report::CentreInfo{settings_.centreName, settings_.centreAddress};
      };
      past_->onCandidateDeleted = [this](qint64 candidateId) {
        for (auto it = pastWindows_.begin(); it != pastWindows_.end();) {
          SessionWindow* w = it->second;
          ++it;
          if (w->property("candidateId").toLongLong() == candidateId) {
            w->close();
          }
        }
      };
    } else {
      past_->Refresh();  // a new one reads them as it opens
    }
    past_->show();
    past_->raise();
  };
  list_->onJournal = [this] { ShowJournal(); };
  list_->onSettings = [this] { OpenSettings(); };
  QObject::connect(centre_.get(), &Centre::stationChanged, list_.get(), [this](int index) {
    changedLive_.insert(&centre_->at(index));
    if (!liveTimer_->IsActive()) {
      liveTimer_->Start();
    }
  });
  liveTimer_ = platform_.CreateTimer();
  liveTimer_->SetInterval(StationListWindow::kRepaintMs);
  liveTimer_->SetHandler([this] {
    liveTimer_->Stop();
    RefreshChangedLive();
  });
}

bool ConsoleProgram::LoadLinkKey(const QString& keyFile, QString* error) {
  if (keyFile.isEmpty()) {
    linkKey_.reset();
    return true;
  }
  KeyFileError why = KeyFileError::kNone;
  std::optional<LinkKey> key = ReadLinkKeyFile(keyFile, &why);
  if (!key) {
    *error = QStringLiteral("clé de la liaison %1 : %2").arg(keyFile, KeyFileProblemFr(why));
    return false;
  }
  QString unavailable;
  if (!LinkTlsAvailable(&unavailable)) {
    *error = QStringLiteral("la liaison chiffrée n’est pas disponible ici (%1)").arg(unavailable);
    return false;
  }
  linkKey_ = std::move(key);
  return true;
}

bool ConsoleProgram::Start(QString* error) {
  const bool settingsMayBeSaved = LoadSettings();
  // A key that is named and cannot be read stops the console: it would
  // otherwise follow the stations in clear.
  if (!LoadLinkKey(
          options_.examinerKeyFile.isEmpty() ? settings_.examinerKeyFile : options_.examinerKeyFile,
          error)) {
    return false;
  }
  if (!OpenRecords(settingsMayBeSaved, error)) {
    return false;
  }
  MakeCentre();
  WireStationList();
  list_->show();
  // Sessions left open by an earlier run come back: on screen when there
  // is one, minimized when there are several (a centre's many windows would
  // cover each other, each holding the image it is drawn into); the list
  // brings any of them up.
  int taken = 0;
  for (int i = 0; i < centre_->count(); ++i) {
    taken += centre_->at(i).HasOpenSession() ? 1 : 0;
  }
  for (int i = 0; i < centre_->count(); ++i) {
    if (centre_->at(i).HasOpenSession()) {
      ShowLiveSession(centre_->at(i), taken > 1);
    }
  }
  // Every report carries the centre's name and address: a console that has
  // none asks for them.
  if (settings_.centreName.trimmed().isEmpty()) {
    OpenSettings(QStringLiteral(
        "Indiquez le nom et l’adresse du centre : ils figurent en tête de chaque rapport."));
  }
  return true;
}

SettingsDialog& ConsoleProgram::OpenSettings(const QString& intro) {
  auto* dialog = new SettingsDialog(list_.get(), settings_, [this](const ConsoleSettings& s) {
    ConsoleSettings next = s;
    next.stations = settings_.stations;
    next.examiner = settings_.examiner;
    next.consoleId = settings_.consoleId;
    QString why;
    if (!ValidateConsoleSettings(next, &why)) {
      return why;
    }
    // A new key is read before it is kept; the command line's holds for
    // this run all the same.
    const bool keyChanged = next.examinerKeyFile != settings_.examinerKeyFile;
    std::optional<LinkKey> before = linkKey_;
    if (keyChanged && options_.examinerKeyFile.isEmpty() &&
        !LoadLinkKey(next.examinerKeyFile, &why)) {
      return why;
    }
    if (!SaveConsoleSettings(settingsPath_, next, &why)) {
      linkKey_ = before;
      return why;
    }
    settings_ = next;
    reader_->RecordAction(
        list_.get(),
        MakeJournalEntry(JournalAction::kSettingsChanged, 0, 0,
                         QStringLiteral("conservation : %1 jour(s)").arg(settings_.purgeDays)),
        [this](const QString& error) { ShowError(error); });
    if (!(linkKey_ == before)) {
      // Every station proves the new key, or is shown not recognised.
      for (int i = 0; i < centre_->count(); ++i) {
        centre_->at(i).connection().Reconnect();
      }
      reader_->RecordAction(
          list_.get(),
          MakeJournalEntry(JournalAction::kLinkKeyMade, 0, 0,
                           linkKey_ ? QStringLiteral("empreinte %1").arg(linkKey_->Fingerprint())
                                    : QStringLiteral("liaison sans clé")),
          [this](const QString& error) { ShowError(error); });
    }
    return QString();
  });
  dialog->SetIntro(intro);
  dialog->SetKeyFileSuggestion(
      QFileInfo(settingsPath_).dir().filePath(QStringLiteral("examiner.key")));
  dialog->open();
  return *dialog;
}

bool ConsoleProgram::Shutdown(QString* error) {
  if (!records_ || !records_->writer().threaded()) {
    return true;
  }
  RecordsWriter& writer = records_->writer();
  // The reader ends meanwhile: a read has nothing to keep.
  QElapsedTimer closing;
  closing.start();
  if (reader_) {
    reader_->Stop();
  }
  // Bounded whatever the records do: a server that hangs leaves the writes
  // in flight to the recovery file too (their keys make a second landing
  // harmless), and the console still ends.
  std::vector<RecordWrite> left = writer.Finish(RecordsWriter::kRetryMs);
  // Records that left the writer hanging leave the reader hanging too: it
  // is not waited for then; else for what remains of its own bound.
  if (reader_) {
    reader_->Close(
        writer.abandoned() ? 0 : RecordsReader::kCloseWaitMs - static_cast<int>(closing.elapsed()));
  }
  if (left.empty()) {
    return true;
  }
  const QString commitError = writer.lastError();
  if (!writer.copyPath().isEmpty()) {
    // Never beside a file that is not the one opened: its next start would
    // put them into another centre's records.
    recoveryPlaces_ = RecoveryPlaces(DatabaseTarget::Sqlite(writer.copyPath()),
                                     QFileInfo(DefaultDatabasePath(environment_)).absolutePath(),
                                     QDir::tempPath());
  }
  // The first place that takes them: the records' own folder may be on the
  // disk that is full.
  QStringList refused;
  for (const QString& place : recoveryPlaces_) {
    QString written;
    QString why;
    if (KeepInRecoveryFile(place, left, &written, &why)) {
      std::fprintf(stderr,
                   "condora-console : les dossiers n’ont pas pris les dernières écritures "
                   "(%s) : %zu écriture(s) gardée(s) dans %s, reprise(s) au prochain "
                   "démarrage\n",
                   qPrintable(commitError), left.size(),
                   qPrintable(QDir::toNativeSeparators(written)));
      return true;
    }
    refused << why;
  }
  *error = QStringLiteral(
               "%1 écriture(s) perdue(s) : elles n’ont pu être gardées ni dans les dossiers (%2) "
               "ni dans un fichier de reprise (%3).")
               .arg(left.size())
               .arg(commitError, refused.join(QStringLiteral(" ; ")));
  return false;
}

void ConsoleProgram::SaveStations() {
  settings_.stations.clear();
  for (const StationEntry& e : centre_->KeptEntries()) {
    settings_.stations.push_back({e.name, e.host, int(e.port)});
  }
  QString error;
  if (!SaveConsoleSettings(settingsPath_, settings_, &error)) {
    ShowError(QStringLiteral("La liste des postes n’a pas pu être enregistrée : %1").arg(error));
  }
}

void ConsoleProgram::ShareJournalActor() {
  const JournalActor actor{settings_.examiner, settings_.consoleId, {}};
  records_->SetJournalActor(actor);
  reader_->SetJournalActor(actor);
}

JournalWindow& ConsoleProgram::ShowJournal() {
  if (!journal_) {
    journal_ = std::make_unique<JournalWindow>(*reader_, platform_);
    journal_->setAttribute(Qt::WA_QuitOnClose, false);
  } else {
    journal_->Refresh();
  }
  journal_->show();
  journal_->raise();
  return *journal_;
}

void ConsoleProgram::ShowError(const QString& message) {
  platform_.dialogs().ShowError(list_ ? list_.get() : nullptr, message);
}

SessionWindow* ConsoleProgram::LiveWindow(StationTracker& tracker) {
  auto it = live_.find(&tracker);
  return it == live_.end() ? nullptr : it->second.data();
}

SessionWindow* ConsoleProgram::PastWindow(qint64 sessionId) {
  auto it = pastWindows_.find(sessionId);
  return it == pastWindows_.end() ? nullptr : it->second.data();
}

bool ConsoleProgram::OpenSession(StationTracker& tracker, qint64 candidateId,
                                 const CandidateFields& fields, QString* error, Done done) {
  Candidate c;
  c.id = candidateId;
  if (candidateId == 0) {
    // Registered by the writer, just before the session.
    c.surname = fields.surname;
    c.firstName = fields.firstName;
    c.birthDate = fields.birthDate;
    c.fileNumber = fields.fileNumber;
    c.categories = CategoriesOf(fields);
    c.createdAt = QDateTime::currentDateTimeUtc();
  }
  StationTracker* t = &tracker;
  const QString examiner = fields.examiner;
  // Asked before a new candidate is registered, so that trying again later
  // does not find the same file number taken.
  return tracker.OpenSession(
      c, examiner, settings_.centreName, settings_.centreAddress, error,
      [this, t, examiner, done = std::move(done)](bool ok, const QString& why) {
        if (ok) {
          if (examiner != settings_.examiner) {
            // Remembered for the next session, and the next start.
            lastExaminer_ = examiner;
            settings_.examiner = examiner;
            ShareJournalActor();
            QString notKept;
            if (!SaveConsoleSettings(settingsPath_, settings_, &notKept)) {
              ShowError(QStringLiteral("Le nom de l’examinateur n’a pas pu être gardé : %1")
                            .arg(notKept));
            }
          }
          ShowLiveSession(*t);
        }
        if (done) {
          done(ok, why);
        }
      });
}

void ConsoleProgram::PlaceSessionWindow(SessionWindow& window) {
  // Each new session window a step below and right of the last, inside the
  // screen's free area, and no larger than it.
  const QScreen* screen = list_ ? list_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return;
  }
  const QRect free = screen->availableGeometry();
  constexpr int kStep = 32;
  constexpr int kFrame = 40;  // a title bar and borders
  const int shown = static_cast<int>(live_.size() + pastWindows_.size());
  const QSize size(std::min(SessionWindow::kDefaultSize.width(), free.width() - kFrame),
                   std::min(SessionWindow::kDefaultSize.height(), free.height() - kFrame));
  window.resize(size);
  const int room = std::max(
      1, std::min(free.width() - size.width(), free.height() - size.height() - kFrame) / kStep);
  const int step = (shown % (room + 1)) * kStep;
  window.move(free.topLeft() + QPoint(step, step));
}

SessionWindow& ConsoleProgram::ShowLiveSession(StationTracker& tracker, bool minimized) {
  SessionWindow* window = LiveWindow(tracker);
  if (window == nullptr) {
    window = new SessionWindow(platform_, false);
    PlaceSessionWindow(*window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the station list ends the console, whatever else is open.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    StationTracker* t = &tracker;
    live_[t] = window;
    // Bound to the station list, which goes with the program: a window
    // deleted after it (a close still pending) finds no map to leave.
    QObject::connect(window, &QObject::destroyed, list_.get(), [this, t, window] {
      if (LiveWindow(*t) == window) {
        live_.erase(t);
      }
    });
    window->onCommand = [this, t, window](Command command) {
      // `note`: why a completed test is started again, empty otherwise.
      const auto send = [this, t, window, command](const QString& note) {
        if (!t->SendAgain(command, note)) {
          platform_.dialogs().ShowMessage(
              window, QStringLiteral("Le poste %1 n’est pas connecté : « %2 » n’a pas été "
                                     "envoyé.")
                          .arg(t->entry().name, QString::fromLatin1(WordOf(command))));
        }
      };
      // A scored start of a test already completed in this session replaces
      // its figures in the verdicts: asked first, never done by a slip.
      const std::optional<TestId> test = ScoredTestStartedBy(command);
      if (!test || !t->derivation().LatestComplete(*test)) {
        send(QString());
        return;
      }
      // Asked with why: the reason goes with the start word and the run.
      (new RerunDialog(window, *test, send))->open();
    };
    window->onSaveRemarks = [this, t, window](const QString& remarks) {
      SaveRemarks(*t, *window, remarks);
    };
    window->onClose = [this, t, window] {
      // Another console's session is only followed here: its window closes,
      // the session stays open for its owner.
      if (t->FollowsOnly()) {
        window->close();
        return;
      }
      AskOverRunUnderWay(*t, window, QStringLiteral("de clore la séance"),
                         [this, t, window] { AskToClose(*t, *window); });
    };
    window->SetRemarks(tracker.session() ? tracker.session()->remarks : QString());
  }
  window->SetFollowing(tracker.FollowsOnly());
  RefreshLive(&tracker);
  if (minimized) {
    window->showMinimized();
    return *window;
  }
  if (window->isMinimized()) {
    window->showNormal();
  } else {
    window->show();
  }
  window->raise();
  return *window;
}

void ConsoleProgram::AskToClose(StationTracker& tracker, SessionWindow& window) {
  StationTracker* t = &tracker;
  SessionWindow* shown = &window;
  // Tests with no completed run are named before the session is closed.
  QStringList notTaken;
  for (TestId test : kAllTests) {
    if (!t->derivation().LatestComplete(test)) {
      notTaken << TestName(test);
    }
  }
  QString question =
      QStringLiteral("Clore la séance de %1 sur %2 ? Elle ne pourra plus être modifiée.")
          .arg(t->SessionText(), t->entry().name);
  if (!notTaken.isEmpty()) {
    question = QStringLiteral("%1 : %2.\n\n")
                   .arg(notTaken.size() > 1 ? QStringLiteral("Tests non passés")
                                            : QStringLiteral("Test non passé"),
                        notTaken.join(QStringLiteral(", "))) +
               question;
  }
  AskToConfirm(shown, QStringLiteral("Clore la séance"), question, QStringLiteral("Clore"),
               [this, t, shown] {
                 const auto close = [this, t] {
                   CloseSession(*t, [this](bool ok, const QString& why) {
                     if (!ok) {
                       ShowError(why);
                     }
                   });
                 };
                 // Remarks typed and not yet saved go with the session.
                 if (shown->RemarksChanged()) {
                   SaveRemarks(*t, *shown, shown->Remarks(), close);
                 } else {
                   close();
                 }
               });
}

void ConsoleProgram::SaveRemarks(StationTracker& tracker, SessionWindow& window,
                                 const QString& remarks, std::function<void()> then) {
  if (!tracker.HasOpenSession()) {
    return;
  }
  const qint64 id = tracker.session()->id;
  window.SetSaving(QStringLiteral("Enregistrement des observations en cours…"));
  SessionWindow* shown = &window;
  // Kept in the recovery file when the console ends before they are stored.
  RecordWrite kept;
  kept.kind = RecordWrite::Kind::kRemarks;
  kept.sessionId = id;
  kept.remarks = remarks;
  records_->writer().Perform(
      [id, remarks](Records& records, QString* error) {
        return records.SetRemarks(id, remarks, error);
      },
      shown,
      [this, shown, remarks, then = std::move(then)](bool ok, const QString& why) {
        shown->SetSaving(QString());
        if (!ok) {
          ShowError(why);
          return;
        }
        shown->SetRemarks(remarks);
        if (then) {
          then();
        }
      },
      kept);
}

void ConsoleProgram::RefreshChangedLive() {
  std::set<StationTracker*> changed;
  changed.swap(changedLive_);
  for (int i = 0; i < centre_->count(); ++i) {
    if (changed.count(&centre_->at(i)) != 0) {
      RefreshLive(&centre_->at(i));
    }
  }
}

void ConsoleProgram::RefreshLive(StationTracker* tracker) {
  SessionWindow* window = LiveWindow(*tracker);
  if (window == nullptr || !tracker->HasOpenSession()) {
    return;
  }
  SessionView view = BuildSessionView(*tracker->session(), tracker->candidate(),
                                      tracker->derivation(), tracker->FiguresCurrent(),
                                      tracker->WarningText(), false, &tracker->interpretation());
  view.exitSoundOn = tracker->progress().exitSoundOn();
  window->Show(view);
  window->setProperty("candidateId", tracker->session()->candidateId);
  // A test's notes are those of its retained run, its latest complete one:
  // worked out again from the records once a new one is stored there, and
  // meanwhile never shown beside it.
  const SessionDerivation& derivation = tracker->derivation();
  QStringList retained;
  std::vector<TestId> replaced;
  const QStringList shown = window->property("notesFor").toString().split(u',');
  for (TestId test : kAllTests) {
    const std::optional<int> latest = derivation.LatestComplete(test);
    retained << QString::number(latest ? *latest : -1);
    if (shown.size() == int(kAllTests.size()) && shown[int(test)] != retained.back()) {
      replaced.push_back(test);
    }
  }
  const QString key = retained.join(u',');
  if (window->property("notesFor").toString() != key) {
    window->ShowNotesPending(replaced);
    if (tracker->RunsStored()) {
      window->setProperty("notesFor", key);
      LoadSessionNotes(*window, tracker->session()->id);
    }
  }
}

void ConsoleProgram::LoadSessionNotes(SessionWindow& window, qint64 sessionId) {
  window.ShowNotesPending();
  SessionWindow* shown = &window;
  LoadNotes(
      *reader_, sessionId, shown,
      [shown](const std::array<TestNotes, 4>& notes) { shown->ShowNotes(notes); },
      [shown](const QString& error) {
        std::array<TestNotes, 4> notes;
        for (TestNotes& n : notes) {
          n.ranks << QStringLiteral("Normes locales et historique indisponibles : ") + error;
        }
        shown->ShowNotes(notes);
      });
}

void ConsoleProgram::CloseSession(StationTracker& tracker, Done done) {
  if (!tracker.HasOpenSession()) {
    done(true, QString());
    return;
  }
  const qint64 id = tracker.session()->id;
  if (SessionWindow* window = LiveWindow(tracker)) {
    window->SetSaving(QStringLiteral("Clôture de la séance : enregistrement en cours…"));
  }
  StationTracker* t = &tracker;
  tracker.CloseSession([this, t, id, done = std::move(done)](bool ok, const QString& why) {
    SessionWindow* window = LiveWindow(*t);
    if (window != nullptr) {
      window->SetSaving(QString());
    }
    if (!ok) {
      done(false, why);
      return;
    }
    // The live window gives way to the finished session's.
    if (window != nullptr) {
      const QPoint at = window->pos();
      // Gone from the map now: a new session on the station gets a new
      // window even before this one is deleted.
      live_.erase(t);
      window->close();
      if (SessionWindow* finished = ShowPastSession(id)) {
        finished->move(at);
      }
    }
    done(true, QString());
  });
}

SessionWindow* ConsoleProgram::ShowPastSession(qint64 sessionId) {
  SessionWindow* window = PastWindow(sessionId);
  if (window == nullptr) {
    window = MakePastWindow(sessionId);
  }
  window->show();
  window->raise();
  return window;
}

namespace {

// A finished session as its window shows it, read on the reader's thread.
struct PastSessionRead {
  Session session;
  std::optional<Candidate> candidate;
  SessionDerivation derivation;
  // A read that failed after the session was found: said on the window,
  // never shown as a session with nothing in it.
  QString unread;
};

PastSessionRead ReadPastSession(Records& records, qint64 id, QString* error) {
  PastSessionRead read;
  const std::optional<Session> session = records.FindSession(id);
  if (const QString failed = records.TakeReadError(); !failed.isEmpty()) {
    *error = QStringLiteral("La séance n’a pas pu être lue : %1").arg(failed);
    return read;
  }
  if (!session) {
    *error = QStringLiteral("Cette séance n’est plus dans les dossiers.");
    return read;
  }
  read.session = *session;
  read.derivation = DeriveSession(records, *session, records.RawLogOfSession(id));
  read.candidate = records.FindCandidate(session->candidateId);
  read.unread = records.TakeReadError();
  return read;
}

}  // namespace

SessionWindow* ConsoleProgram::MakePastWindow(qint64 sessionId) {
  auto* window = new SessionWindow(platform_, true);
  PlaceSessionWindow(*window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setAttribute(Qt::WA_QuitOnClose, false);
  const qint64 id = sessionId;
  pastWindows_[id] = window;
  QObject::connect(window, &QObject::destroyed, list_.get(), [this, id, window] {
    if (PastWindow(id) == window) {
      pastWindows_.erase(id);
    }
  });
  window->onClose = [window] { window->close(); };
  // Shown at once, saying what it waits for, and filled once the session's
  // raw log has been read and derived on the reader's thread.
  window->Show(SessionView{});
  window->setWindowTitle(QStringLiteral("Séance n° %1").arg(id));
  window->header->setText(QStringLiteral("<b>Chargement du dossier…</b>"));
  reader_->Read(
      window,
      [id](Records& records, QString* error) { return ReadPastSession(records, id, error); },
      [this, window, id](const PastSessionRead& read) {
        window->Show(BuildSessionView(read.session, read.candidate, read.derivation, false,
                                      read.unread, true));
        window->setProperty("candidateId", read.session.candidateId);
        LoadSessionNotes(*window, id);
        if (onFinishedSessionShown) {
          onFinishedSessionShown(*window, read.session);
        }
      },
      [this, window](const QString& error) {
        ShowError(error);
        window->close();
      });
  return window;
}

namespace {

// --export-norms: the quantiles of the local norms written, with no window.
int ExportNormsCommand(const ConsoleOptions& options) {
  int argc = 1;
  char name[] = "condora-console";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QString error;
  std::optional<DatabaseTarget> target =
      options.database.isEmpty() ? DatabaseTarget::Sqlite(DefaultDatabasePath(SystemEnvironment()))
                                 : DatabaseTarget::Parse(options.database, &error);
  std::unique_ptr<Records> records = target ? Records::Open(*target, &error) : nullptr;
  if (records) {
    const ConsoleSettings settings =
        LoadConsoleSettings(DefaultSettingsPath(SystemEnvironment())).settings;
    records->SetJournalActor({settings.examiner, settings.consoleId, {}});
  }
  std::vector<NormLeftOut> leftOut;
  if (!records ||
      !ReplayBeforeCommand(
          *records, QFileInfo(DefaultDatabasePath(SystemEnvironment())).absolutePath(), &error) ||
      !records->RecordAction(MakeJournalEntry(JournalAction::kNormsExported, 0, 0), &error) ||
      !ExportNorms(*records, options.exportNormsFile,
                   options.csvPoint ? report::CsvDialect::kPoint : report::CsvDialect::kFrench,
                   &error, &leftOut)) {
    std::fprintf(stderr, "condora-console : %s\n", qPrintable(error));
    return 1;
  }
  std::printf("%s\n%s\n", qPrintable(QDir::toNativeSeparators(options.exportNormsFile)),
              qPrintable(LeftOutSummary(leftOut)));
  return 0;
}

}  // namespace

int NewExaminerKeyCommand(const QString& path) {
  const LinkKey key = LinkKey::Generate();
  QString error;
  if (!WriteNewLinkKeyFile(path, key, &error)) {
    std::fprintf(stderr, "condora-console : la clé ne peut pas être écrite dans %s (%s)\n",
                 qPrintable(path), qPrintable(error));
    return 1;
  }
  std::fputs(qPrintable(HowToShareKeyText(path, key.Fingerprint()) + u'\n'), stdout);
  return 0;
}

int RunConsole(int argc, char** argv, const std::function<void(ConsoleProgram&)>& ready,
               const BatchRunner& batch) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  // The command line is judged before any window or display is needed.
  const ParsedOptions parsed = ParseConsoleOptions(arguments);
  if (!parsed.options) {
    std::fprintf(stderr, "%s\n", qPrintable(parsed.error));
    return kBadOptionsExitStatus;
  }
  if (parsed.options->help) {
    std::fputs(qPrintable(ConsoleHelpText()), stdout);
    return 0;
  }
  if (!parsed.options->newExaminerKeyFile.isEmpty()) {
    return NewExaminerKeyCommand(parsed.options->newExaminerKeyFile);
  }
  if (const QString missing = MissingFolders(*parsed.options, SystemEnvironment());
      !missing.isEmpty()) {
    std::fprintf(stderr, "condora-console : %s\n", qPrintable(missing));
    return kBadOptionsExitStatus;
  }
  if (!parsed.options->exportNormsFile.isEmpty()) {
    return ExportNormsCommand(*parsed.options);
  }
  if (parsed.options->batch()) {
    if (const std::optional<int> status = batch ? batch(*parsed.options) : std::nullopt) {
      return *status;
    }
    std::fprintf(stderr,
                 "condora-console : --export-csv et --report ne sont pas disponibles "
                 "dans cette version\n");
    return kBadOptionsExitStatus;
  }
  if (const QString none = NoDisplay(); !none.isEmpty()) {
    std::fprintf(stderr, "condora-console : %s\n", qPrintable(none));
    return kBadOptionsExitStatus;
  }
  // A display that is named but cannot be opened ends the start-up in Qt
  // with an abort: said in one line, with the same status, instead.
  qInstallMessageHandler(EndOnFatalStartupMessage);
  GuardedApplication app(argc, argv);
  ReleaseStartupMessages();
  QApplication::setApplicationName(QStringLiteral("condora-console"));
  QApplication::setApplicationDisplayName(QStringLiteral("Condora"));
  QApplication::setWindowIcon(ProgramIcon(QStringLiteral("fr.condora.Console")));
  // Qt's own widgets (dates in a date field, sizes and dates in the file
  // dialog) write French as the console's texts do, whatever the system's
  // locale.
  QLocale::setDefault(FrenchLocale());
  if (!InstallQtTranslations(QLocale::system())) {
    std::fprintf(stderr,
                 "condora-console : traductions de Qt introuvables, ses boîtes de dialogue "
                 "restent en anglais (paquet qt6-translations-l10n)\n");
  }
  QGuiApplication::setDesktopFileName(QStringLiteral("fr.condora.Console"));
  RealPlatform platform;
  app.SetPlatform(&platform);  // a handler's exception reaches an error box
  // For the benchmarks: how late this thread runs a short timer.
  const std::unique_ptr<LatenessProbe> probe = LatenessProbe::FromEnvironment();
  ConsoleProgram program(platform, *parsed.options, SystemEnvironment());
  program.onFinishedSessionShown = [&](SessionWindow& window, const Session& session) {
    auto* panel = new report::SessionReportPanel(platform, program.reader(), session.id, &window);
    panel->ExpectNotes();
    window.onNotes = [panel](const std::array<TestNotes, 4>& notes) { panel->SetNotes(notes); };
    panel->currentCentre = [&program] {
      return report::CentreInfo{program.settings().centreName, program.settings().centreAddress};
    };
    window.reportArea()->addWidget(panel);
  };
  QString error;
  if (!program.Start(&error)) {
    // Said on both: a console started from the desktop has no terminal.
    std::fprintf(stderr, "condora-console : %s\n", qPrintable(error));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Condora"), error, QMessageBox::Ok);
    QObject::connect(&box, &QMessageBox::finished, &app, [] { QApplication::exit(1); });
    // Asked to end by the system while the box is open: the same end as
    // its button's.
    InstallTerminationHandler([] { QApplication::exit(1); });
    box.open();
    app.exec();
    return 1;
  }
  // Asked to end by the system: the same clean close as the list's.
  InstallTerminationHandler([] { QApplication::quit(); });
  if (ready) {
    ready(program);
  }
  // What waits is committed as the event loop ends: also when the system
  // ends the user's session, where Windows ends the process as soon as its
  // end-of-session message is handled, before exec() returns.
  bool kept = true;
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&program, &kept] {
    QString why;
    if (!program.Shutdown(&why)) {
      kept = false;
      std::fprintf(stderr, "condora-console : %s\n", qPrintable(why));
    }
  });
  const int status = app.exec();
  if (kept && !program.Shutdown(&error)) {
    std::fprintf(stderr, "condora-console : %s\n", qPrintable(error));
    kept = false;
  }
  return kept ? status : 1;
}

}  // namespace condora::console
