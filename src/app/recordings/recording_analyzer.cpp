/*
 * Runs recordings through the analysis on one worker thread and shows progress and results in the
 * window. Requests from the window, from dropped files or from a library row go into a queue; the
 * worker takes them in order, and a request that comes after it has ended starts a new one. The
 * worker touches no widget itself: what it wants shown is posted to the analyzer object's thread.
 * The mutex guards the queue and the flag that says a worker is running, while the cancel flag is
 * atomic because a running analysis gets only a pointer to it.
 */
#include "app/recordings/recording_analyzer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <thread>

#include "app/recordings/library_window.h"
#include "app/recordings/recording_report_window.h"
#include "app/widgets/event_guard.h"
#include "app/windows/notices.h"
#include "core/recording/audio_file_finder.h"
#include "core/recording/recording_analysis.h"
#include "core/report/library_summary.h"
#include "core/util/thread_policy.h"

namespace orvelune {

namespace {

QString file_name(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

}  // namespace

RecordingAnalyzer::RecordingAnalyzer(QWidget* root, QStatusBar* status_bar)
    : QObject(root),
      root_(root),
      progress_(new QWidget(status_bar)),
      label_(new QLabel),
      bar_(new QProgressBar),
      cancel_(new QPushButton("Cancel")) {
    progress_->setObjectName("analysis_progress");
    label_->setObjectName("analysis_label");
    bar_->setRange(0, 100);
    bar_->setMaximumWidth(160);
    bar_->setTextVisible(false);
    cancel_->setObjectName("analysis_cancel");
    auto* layout = new QHBoxLayout(progress_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_);
    status_bar->addPermanentWidget(progress_);
    progress_->hide();
    connect(cancel_, &QPushButton::clicked, this, guarded([this] { cancel(); }));
}

// cancel() empties the queue, so the worker can take no further job and the join waits only for
// the one at hand. Without the join the worker would go on using members that are gone, and
// destroying a joinable std::thread ends the program.
RecordingAnalyzer::~RecordingAnalyzer() {
    cancel();
    if (worker_.joinable()) worker_.join();
}

void RecordingAnalyzer::analyze(const std::vector<std::string>& paths) {
    std::vector<Job> jobs;
    for (const std::string& path : paths) jobs.push_back({path, false});
    enqueue(jobs);
}

void RecordingAnalyzer::analyze_folder(const std::string& folder) {
    enqueue({{folder, true}});
}

// Must be called on the window's thread, as show_progress() touches widgets directly. The lock
// spans the test of working_ and the start of the thread, so a worker either still sees the new
// jobs or has already given up.
void RecordingAnalyzer::enqueue(const std::vector<Job>& jobs) {
    if (jobs.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.insert(waiting_.end(), jobs.begin(), jobs.end());
    if (working_) return;
    // The ended worker takes the lock no more, so joining while holding it cannot deadlock.
    if (worker_.joinable()) worker_.join();  // it has ended: working_ is false
    working_ = true;
    show_progress(jobs.front().path, 0);
    worker_ = std::thread([this] { work(); });
}

// A flag raised while no job runs does no harm: work() lowers it when it takes the next job.
void RecordingAnalyzer::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
    cancel_requested_ = true;
}

bool RecordingAnalyzer::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return working_;
}

// The queued connection runs the task later, on this object's thread, so work() may post with the
// mutex held and the task may still call busy().
void RecordingAnalyzer::post(std::function<void()> task) {
    QMetaObject::invokeMethod(this, guarded(std::move(task)), Qt::QueuedConnection);
}

void RecordingAnalyzer::show_progress(const std::string& path, int percent, const QString& count) {
    label_->setText(QString("Analyzing %1%2: %3 %").arg(file_name(path), count).arg(percent));
    bar_->setValue(percent);
    progress_->show();
}

void RecordingAnalyzer::work() {
    for (;;) {
        Job job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (waiting_.empty()) {
                // Set under the same lock as the empty test; otherwise jobs added in between would
                // find working_ still true and be left waiting.
                working_ = false;
                post([this] {
                    // By the time this runs, a new request may have started another worker, whose
                    // progress must stay visible.
                    if (!busy()) progress_->hide();
                });
                return;
            }
            job = waiting_.front();
            waiting_.pop_front();
            cancel_requested_ = false;
        }
        if (job.folder) {
            analyze_library(job.path);
        } else {
            analyze_file(job.path);
        }
    }
}

void RecordingAnalyzer::analyze_file(const std::string& path) {
    post([this, path] { show_progress(path, 0); });
    AnalysisOptions options;
    options.threads = threads_beside_live_loop();
    options.spectrogram = true;
    options.cancel = &cancel_requested_;
    int shown = 0;
    options.progress = [&](double share) {
        // Posts only when the whole percent changes: shares of 0.452 and 0.458 both give 45, so
        // the second posts nothing.
        const int percent = int(share * 100);
        if (percent == shown) return;
        shown = percent;
        post([this, path, percent] { show_progress(path, percent); });
    };
    try {
        // Shared, because std::function needs a copyable task and the report window takes a shared
        // pointer.
        auto analysis = std::make_shared<RecordingAnalysis>(analyze_recording(path, options));
        post([this, analysis] { open_recording_report(root_, analysis); });
    } catch (const AnalysisCancelled&) {
    } catch (const std::exception& error) {
        const QString reason = QString::fromStdString(error.what());
        const QString name = QString::fromStdString(path);
        post([this, name, reason] {
            show_notice(root_, "analysis_failed", "Orvelune", "The recording could not be analyzed.",
                        name + ": " + reason);
        });
    }
}

void RecordingAnalyzer::analyze_library(const std::string& folder) {
    const FolderWalk walk = walk_folder(folder);
    if (walk.files.empty()) {
        const QString name = QString::fromStdString(folder);
        std::string why;
        for (const std::string& line : walk.unreadable) why += line + "\n";
        post([this, name, why] {
            show_notice(root_, "no_recordings", "Orvelune", "There are no recordings in " + name + ".",
                        QString::fromStdString(why));
        });
        return;
    }
    std::vector<LibraryRow> rows;
    for (size_t i = 0; i < walk.files.size(); ++i) {
        const std::string& path = walk.files[i];
        const QString count = QString(" (%1 of %2)").arg(i + 1).arg(walk.files.size());
        post([this, path, count] { show_progress(path, 0, count); });
        AnalysisOptions options;
        options.threads = threads_beside_live_loop();
        options.cancel = &cancel_requested_;
        options.keep_detections = false;
        int shown = 0;
        options.progress = [&](double share) {
            const int percent = int(share * 100);
            if (percent == shown) return;
            shown = percent;
            post([this, path, percent, count] { show_progress(path, percent, count); });
        };
        try {
            rows.push_back(library_row(analyze_recording(path, options)));
        } catch (const AnalysisCancelled&) {
            // The flag stays raised until the next job is taken, so the folder ends here with the
            // rows done so far.
            break;
        } catch (const std::exception& error) {
            // A file that fails keeps its place in the table as an error row, and the rest go on.
            rows.push_back(library_error_row(path, error.what()));
        }
    }
    if (rows.empty()) return;
    post([this, folder, rows] {
        // Opening a row queues its file as a single recording, analyzed afresh, since only its
        // summary row was kept.
        open_library_window(root_, folder, rows, [this](const std::string& file) { analyze({file}); });
    });
}

namespace {

class RecordingDrops : public QObject {
public:
    RecordingDrops(QWidget* window, RecordingAnalyzer* analyzer) : QObject(window), analyzer_(analyzer) {}

protected:
    // Qt delivers a drop only after the drag was accepted. Drags without local files return false
    // and go on to the window's own handling.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (!local_files(drag->mimeData()).empty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> files = local_files(drop->mimeData());
            if (!files.empty()) {
                drop->acceptProposedAction();
                guarded([this, files] { analyzer_->analyze(files); })();
                return true;
            }
        }
        return false;
    }

private:
    static std::vector<std::string> local_files(const QMimeData* data) {
        std::vector<std::string> files;
        if (!data) return files;
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
        }
        return files;
    }

    RecordingAnalyzer* analyzer_;
};

}  // namespace

void accept_dropped_recordings(QWidget* window, RecordingAnalyzer* analyzer) {
    window->setAcceptDrops(true);
    window->installEventFilter(new RecordingDrops(window, analyzer));
}

}  // namespace orvelune
