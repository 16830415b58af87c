#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWidget;

namespace orvelune {

struct RecordingAnalysis;

// Analyzes recordings one after another on a thread of its own, so the window
// keeps answering and the live loop keeps running. While it works, the status
// bar shows "Analyzing {name}: {p} %" with a progress bar and Cancel; each
// recording it finishes opens a report window, and one it cannot read gives a
// message over the main window. The next recordings still go on. A folder
// is analyzed file by file into one library window.
class RecordingAnalyzer : public QObject {
public:
    RecordingAnalyzer(QWidget* root, QStatusBar* bar);
    ~RecordingAnalyzer() override;

    void analyze(const std::vector<std::string>& paths);
    // Every audio file beneath `folder`, into a library window (with the
    // files done so far when cancelled); a folder without any gives a message.
    void analyze_folder(const std::string& folder);
    // Stops the recording at hand and drops those waiting; recordings asked
    // for afterwards are analyzed as usual.
    void cancel();
    bool busy() const;

    QLabel* progress_label() const { return label_; }
    QProgressBar* progress_bar() const { return bar_; }
    QPushButton* cancel_button() const { return cancel_; }

private:
    struct Job {
        std::string path;
        bool folder = false;
    };
    void enqueue(const std::vector<Job>& jobs);
    void work();
    void analyze_file(const std::string& path);
    void analyze_library(const std::string& folder);
    void post(std::function<void()> task);
    void show_progress(const std::string& name, int percent, const QString& count = QString());
    void finished(std::shared_ptr<const RecordingAnalysis> analysis);

    QWidget* root_;
    QWidget* progress_;
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* cancel_;

    mutable std::mutex mutex_;
    std::deque<Job> waiting_;
    bool working_ = false;
    std::atomic<bool> cancel_requested_{false};
    std::thread worker_;
};

// Recordings dropped onto `window` go to `analyzer`.
void accept_dropped_recordings(QWidget* window, RecordingAnalyzer* analyzer);

}  // namespace orvelune
