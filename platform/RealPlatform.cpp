#include "platform/RealPlatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMessageBox>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/ErrorTexts.h"
#include "platform/RegularFile.h"
#include "platform/RuntimePath.h"
#include "platform/WakePolicy.h"

namespace condora {

namespace {

class RealTimer : public ScheduledTimer {
 public:
  explicit RealTimer(RealPlatform& platform) : ScheduledTimer(platform), platform_(platform) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Wake(); });
  }

 protected:
  void Arm(std::int64_t deadline) override {
    timer_.start(SleepBeforeMs(highPrecision(), platform_.NowMicros(), deadline));
  }
  void Disarm() override { timer_.stop(); }

 private:
  void Wake() {
    const std::int64_t deadline = deadlineMicros();
    switch (OnWake(highPrecision(), platform_.NowMicros(), deadline)) {
      case WakeStep::kSleepAgain:
        Arm(deadline);
        return;
      case WakeStep::kSpin:
        while (platform_.NowMicros() < deadline) {
        }
        break;
      case WakeStep::kFire:
        break;
    }
    Fire();
  }

  RealPlatform& platform_;
  QTimer timer_;
};

class RealSound : public SoundPlayer {
 public:
  RealSound() {
    QObject::connect(&effect_, &QSoundEffect::statusChanged, [this] {
      if (effect_.status() == QSoundEffect::Error && onFailure_) {
        auto report = std::move(onFailure_);
        onFailure_ = nullptr;
        report(SoundUnreadableText(path_));
      }
    });
  }

  void Play(const QString& path, Failure onFailure) override {
    path_ = path;
    if (!Find(path)) {
      const QString message = SoundNotFoundText(path);
      if (onFailure) {
        onFailure(message);
      } else {
        // A caller that carries on silently (the chronoscope's horn) still
        // leaves the administrator a trace of the missing file.
        std::fprintf(stderr, "condora: %s\n", qPrintable(message));
      }
      return;
    }
    onFailure_ = std::move(onFailure);
    effect_.stop();
    Load();
    effect_.play();
  }

  void Prepare(const QString& path) override {
    if (Find(path)) {
      Load();
    }
  }

  void Close() override { effect_.stop(); }

 private:
  // Finding the file by its name in any case lists folders, a fifth of a
  // millisecond that would fall between a horn's moment and its onset: the
  // answer is kept as long as the file is there. A FIFO in its place would
  // hang the player's loader: regular files only.
  bool Find(const QString& path) {
    if (path != resolvedFor_ || !IsRegularFile(resolved_)) {
      resolvedFor_ = path;
      resolved_ = ResolveRuntimePath(path);
    }
    return IsRegularFile(resolved_);
  }

  // Hands the file found to the player, unless it has it already.
  void Load() {
    const QUrl url = QUrl::fromLocalFile(QFileInfo(resolved_).absoluteFilePath());
    if (effect_.source() != url) {
      effect_.setSource(url);  // loads in the background; play() waits for it
    }
  }

  QSoundEffect effect_;
  QString path_;
  QString resolvedFor_;  // the path last asked for, and the file it named
  QString resolved_;
  Failure onFailure_;
};

class BoxDialogs : public Dialogs {
 public:
  void ShowError(QWidget* parent, const QString& message) override {
    Open(parent, QMessageBox::Critical, message);
  }
  void ShowMessage(QWidget* parent, const QString& message) override {
    Open(parent, QMessageBox::NoIcon, message);
  }
  void AskMasked(QWidget* parent, const QString& caption, const QString& prompt,
                 const QString& prefilled, std::function<void(const QString&)> done) override {
    auto* box = new QInputDialog(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(caption);
    box->setLabelText(prompt);
    box->setTextEchoMode(QLineEdit::Password);
    box->setTextValue(prefilled);
    box->setWindowModality(Qt::ApplicationModal);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QInputDialog::textValueSelected, box,
                     [done, answered](const QString& text) {
                       *answered = true;
                       done(text);
                     });
    QObject::connect(box, &QDialog::rejected, box, [done, answered, prefilled] {
      if (!*answered) {
        *answered = true;
        done(prefilled);
      }
    });
    box->open();
  }

 private:
  static void Open(QWidget* parent, QMessageBox::Icon icon, const QString& message) {
    auto* box = new QMessageBox(icon, QStringLiteral("Condora"), message, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
};

class DesktopBrowser : public Browser {
 public:
  void OpenUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

}  // namespace

KeyTable::KeyTable(const Clock& clock) : clock_(clock) {}

bool KeyTable::IsKeyDown(int virtualKey) const {
  return virtualKey >= 0 && virtualKey < 256 && down_[std::size_t(virtualKey)];
}

std::int64_t KeyTable::PressedAtMicros(int virtualKey) const {
  return IsKeyDown(virtualKey) ? pressedAt_[std::size_t(virtualKey)] : 0;
}

int KeyTable::VirtualKeyOf(int qtKey) {
  // Qt's codes for letters and digits are the Windows virtual-key codes.
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
    return qtKey;
  }
  return -1;
}

std::int64_t KeyTable::PressMoment(std::uint64_t eventStampMs, std::int64_t arrivalMicros) {
  // The stamp is the press's millisecond on the clock's 32-bit base when the
  // window system keeps the same clock (X11 servers use CLOCK_MONOTONIC).
  const std::uint32_t arrivalMs = std::uint32_t(arrivalMicros / 1000);
  const std::int32_t age = TickDiff(arrivalMs, std::uint32_t(eventStampMs));
  if (eventStampMs == 0 || age < 0 || age > 1000) {
    return arrivalMicros;  // no usable stamp: the arrival is the best we know
  }
  // The press lies within the stamped millisecond and before its arrival:
  // the earlier of the two bounds is the closer estimate, off by less than
  // a millisecond and mostly by the event's short way through the server.
  const std::int64_t stampEnd = (arrivalMicros / 1000 - age) * 1000 + 999;
  return std::min(arrivalMicros, stampEnd);
}

bool KeyTable::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      const int code = VirtualKeyOf(key->key());
      if (code >= 0 && !key->isAutoRepeat()) {
        const auto index = std::size_t(code);
        if (event->type() == QEvent::KeyPress) {
          if (!down_[index]) {  // the same event passes once per parent widget
            down_[index] = true;
#ifdef Q_OS_WIN
            // Windows stamps a key message with the system tick count, which
            // moves in steps of up to 15.6 ms and is not the performance
            // counter the clock reads: taken as a press moment, it would
            // shorten reaction times by up to a step. The arrival is closer.
            const std::uint64_t stamp = 0;
#else
            const std::uint64_t stamp = key->timestamp();
#endif
            pressedAt_[index] = PressMoment(stamp, clock_.NowMicros());
          }
        } else {
          down_[index] = false;
        }
      }
      break;
    }
    case QEvent::ApplicationDeactivate:
      down_.fill(false);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

RealPlatform::RealPlatform()
    : keys_(std::make_unique<KeyTable>(*this)),
      dialogs_(std::make_unique<BoxDialogs>()),
      browser_(std::make_unique<DesktopBrowser>()),
      timingPriority_(std::make_unique<TimingPriority>(
          CreateSystemPriority(),
          [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); })) {}

RealPlatform::~RealPlatform() {
  if (qApp != nullptr) {
    qApp->removeEventFilter(keys_.get());
  }
}

void RealPlatform::Install() { qApp->installEventFilter(keys_.get()); }

std::int64_t RealPlatform::NowMicros() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<Timer> RealPlatform::CreateTimer() { return std::make_unique<RealTimer>(*this); }

std::unique_ptr<SoundPlayer> RealPlatform::CreateSoundPlayer() {
  return std::make_unique<RealSound>();
}

bool RealPlatform::HasAudioOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

void RealPlatform::ReportException(std::exception_ptr error) {
  dialogs_->ShowError(nullptr, DescribeException(error));
}

}  // namespace condora
