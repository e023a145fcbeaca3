// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/RealPlatform.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/ErrorTexts.h"
#include "platform/RegularFile.h"
#include "platform/RuntimePath.h"
#include "platform/WakePolicy.h"
#include "platform/WavFile.h"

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

// The horn on the default audio output, through one stream that stays open
// from the first Prepare or Play until Close: starting a sound is then only
// handing its samples to a running stream, with no device to open, no
// decoder to wait for and nothing that another thread must do first. The
// samples go over as the stream has room, the rest from a short timer.
class RealSound : public SoundPlayer {
 public:
  RealSound() {
    feeder_.setTimerType(Qt::PreciseTimer);
    feeder_.setInterval(kFeedMs);
    QObject::connect(&feeder_, &QTimer::timeout, [this] { Feed(); });
  }
  ~RealSound() override { Close(); }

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
    if (!Load()) {
      if (onFailure) {
        onFailure(SoundUnreadableText(path));
      } else {
        std::fprintf(stderr, "condora: %s\n", qPrintable(SoundUnreadableText(path)));
      }
      return;
    }
    if (!Open()) {
      return;  // no audio output: nothing to play, nothing to report
    }
    if (offset_ < sound_.samples.size()) {
      // The sound before is still being handed over: it stops here.
      sink_->reset();
      device_ = sink_->start();
    }
    offset_ = 0;
    Feed();
  }

  void Prepare(const QString& path) override {
    if (Find(path) && Load()) {
      Open();
    }
  }

  void Close() override {
    feeder_.stop();
    offset_ = sound_.samples.size();
    if (sink_) {
      sink_->stop();
    }
    sink_.reset();
    device_ = nullptr;
  }

 private:
  static constexpr int kFeedMs = 5;
  static constexpr int kBufferMs = 50;

  // Finding the file by its name in any case lists folders, a fifth of a
  // millisecond that would fall between a horn's moment and its onset: the
  // answer is kept as long as the file is there. A FIFO in its place would
  // hang the reader: regular files only.
  bool Find(const QString& path) {
    if (path != resolvedFor_ || !IsRegularFile(resolved_)) {
      resolvedFor_ = path;
      resolved_ = ResolveRuntimePath(path);
    }
    return IsRegularFile(resolved_);
  }

  // Reads the file found, unless it is the one read last.
  bool Load() {
    if (resolved_ == loaded_ && !sound_.samples.isEmpty()) {
      return true;
    }
    loaded_.clear();
    QFile file(resolved_);
    // A sound of a few seconds at most; a larger file is not a horn.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) {
      return false;
    }
    std::optional<WavSound> sound = ParseWav(file.readAll());
    if (!sound) {
      return false;
    }
    QAudioFormat format;
    format.setSampleRate(sound->sampleRate);
    format.setChannelCount(sound->channels);
    switch (sound->encoding) {
      case WavSound::kUnsigned8:
        format.setSampleFormat(QAudioFormat::UInt8);
        break;
      case WavSound::kSigned16:
        format.setSampleFormat(QAudioFormat::Int16);
        break;
      case WavSound::kSigned32:
        format.setSampleFormat(QAudioFormat::Int32);
        break;
      case WavSound::kFloat32:
        format.setSampleFormat(QAudioFormat::Float);
        break;
    }
    if (sink_ && format != format_) {
      Close();  // the stream is for another format
    }
    format_ = format;
    sound_ = std::move(*sound);
    offset_ = sound_.samples.size();
    loaded_ = resolved_;
    return true;
  }

  // Opens the stream on the default output, unless it is open.
  bool Open() {
    if (sink_ && device_ != nullptr && sink_->error() == QAudio::NoError) {
      return true;
    }
    Close();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
      return false;
    }
    sink_ = std::make_unique<QAudioSink>(output, format_);
    sink_->setBufferSize(format_.bytesForDuration(kBufferMs * 1000));
    device_ = sink_->start();
    return device_ != nullptr;
  }

  // Hands over as much of the sound as the stream has room for.
  void Feed() {
    const qsizetype left = sound_.samples.size() - offset_;
    if (device_ == nullptr || left <= 0) {
      feeder_.stop();
      return;
    }
    const qsizetype room = std::min<qsizetype>(left, sink_->bytesFree());
    if (room > 0) {
      const qint64 written = device_->write(sound_.samples.constData() + offset_, room);
      offset_ += std::max<qint64>(0, written);
    }
    if (offset_ < sound_.samples.size()) {
      if (!feeder_.isActive()) {
        feeder_.start();
      }
    } else {
      feeder_.stop();
    }
  }

  QString path_;
  QString resolvedFor_;  // the path last asked for, and the file it named
  QString resolved_;
  QString loaded_;  // the file whose samples are in sound_
  WavSound sound_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* device_ = nullptr;  // the open stream, owned by sink_
  qsizetype offset_ = 0;         // the first sample not handed over yet
  QTimer feeder_;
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
