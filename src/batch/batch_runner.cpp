// The batch's process loop: start jobs while slots are free, wait for any to end, keep what
// it printed, and write the outputs of the jobs that are done in their order. A child gets
// only the descriptors this process was given, so it runs as if started on its own.
#include "batch/batch_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "batch/stop_signals.h"
#include "plain_io/read_all.h"
#include "plain_io/write_all.h"
#include "report/run_report.h"
#include "run_end/exit_status.h"

namespace obr {

namespace {

// Reports in memory shared with the children: one slot for each job that may run at once.
class ReportSlots {
 public:
  explicit ReportSlots(size_t count) : count_(count) {
    memory_ = ::mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED && errno == ENOMEM) throw std::bad_alloc();
    if (memory_ == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
  }
  ~ReportSlots() { ::munmap(memory_, bytes()); }
  ReportSlots(const ReportSlots&) = delete;
  ReportSlots& operator=(const ReportSlots&) = delete;

  RunReport& slot(size_t k) { return static_cast<RunReport*>(memory_)[k]; }
  RunReport& fresh_slot(size_t k) { return *new (&slot(k)) RunReport{}; }

 private:
  size_t bytes() const { return count_ * sizeof(RunReport); }

  size_t count_;
  void* memory_;
};

struct RunningJob {
  pid_t pid;
  size_t index;
  size_t slot;
  int diagnostics_fd;  // an anonymous file that receives the child's standard error
  int output_fd;       // and one for its standard output, or -1
};

// What the child wrote, from the start of the file; what could not be read is lost with it.
std::string read_whole(int fd) {
  std::string text;
  if (::lseek(fd, 0, SEEK_SET) == 0) (void)read_all(fd, text);
  return text;
}

JobEnd job_end_of(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    return {signal_status(WTERMSIG(wait_status)), WTERMSIG(wait_status)};
  }
  return {WEXITSTATUS(wait_status), 0};
}

// How many jobs run at once: no more than there are.
size_t at_once(size_t count, unsigned most_at_once) {
  return std::min(count, static_cast<size_t>(most_at_once));
}

// While the loop runs, a refused allocation is thrown, for the loop to stop the batch and
// still give its summary; around it, the caller's handling stands.
class RefusalThrown {
 public:
  RefusalThrown() : previous_(std::set_new_handler(nullptr)) {}
  ~RefusalThrown() { std::set_new_handler(previous_); }
  RefusalThrown(const RefusalThrown&) = delete;
  RefusalThrown& operator=(const RefusalThrown&) = delete;

 private:
  std::new_handler previous_;
};

class Batch {
 public:
  Batch(size_t count, unsigned most_at_once, const StopSignals& signals, const ChildJob& job,
        const DescribeJob& describe, ChildOutput output)
      : signals_(signals),
        job_(job),
        describe_(describe),
        keep_output_(output == ChildOutput::kept),
        slots_(at_once(count, most_at_once)),
        outputs_(count) {
    result_.ends.resize(count);
    running_.reserve(at_once(count, most_at_once));
    for (size_t k = at_once(count, most_at_once); k > 0; --k) free_slots_.push_back(k - 1);
  }

  BatchResult run() {
    const RefusalThrown thrown;
    const size_t count = outputs_.size();
    while (written_ < count) {
      while (started_ < count && !stopping() && !free_slots_.empty() && start(started_)) {
        ++started_;
      }
      if (running_.empty() && started_ < count && stopping()) {
        mark_not_run();
      } else if (running_.empty() && started_ < count) {
        fail_to_start(started_++);
      } else if (!running_.empty()) {
        wait_for_some();
      }
      write_finished_in_order();
    }
    result_.stop_signal = signals_.stop_signal();
    return std::move(result_);
  }

 private:
  bool stopping() const { return signals_.stop_signal() != 0 || result_.memory_refused; }

  // False when no process could be started now; the job is tried again once another ends.
  bool start(size_t index) {
    const int fd = ::memfd_create("obr-diagnostics", MFD_CLOEXEC);
    if (fd < 0) {
      start_error_ = errno;
      return false;
    }
    const int output_fd = keep_output_ ? ::memfd_create("obr-output", MFD_CLOEXEC) : -1;
    if (keep_output_ && output_fd < 0) {
      start_error_ = errno;
      ::close(fd);
      return false;
    }
    const auto close_both = [fd, output_fd] {
      ::close(fd);
      if (output_fd >= 0) ::close(output_fd);
    };
    const size_t slot = free_slots_.back();
    RunReport& report = slots_.fresh_slot(slot);
    const pid_t parent = ::getpid();
    StopSignals::Held held(signals_);
    // Looked at again with the signals held: a stop that came since starts nothing.
    if (stopping()) {
      close_both();
      return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      start_error_ = errno;
      close_both();
      return false;
    }
    if (pid == 0) run_child(index, fd, output_fd, report, parent, held);
    free_slots_.pop_back();
    running_.push_back({pid, index, slot, fd, output_fd});
    return true;
  }

  [[noreturn]] void run_child(size_t index, int fd, int output_fd, RunReport& report, pid_t parent,
                              StopSignals::Held& held) {
    // Killed when the parent dies; and a parent that died before this was asked for is not
    // there to take the job's result, so the job is not started.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
      ::_exit(NOT_STARTED_STATUS);
    held.release_in_child(signals_);
    // Started without a standard output or error, this process may have been given 1 or 2
    // for the files: each is moved to its place without closing the other first.
    const int moved_output =
        output_fd == STDERR_FILENO ? ::fcntl(output_fd, F_DUPFD_CLOEXEC, 3) : output_fd;
    if (keep_output_ && moved_output < 0) ::_exit(NOT_STARTED_STATUS);
    if (fd != STDERR_FILENO) {
      if (::dup2(fd, STDERR_FILENO) < 0) ::_exit(NOT_STARTED_STATUS);
      if (fd != STDOUT_FILENO) ::close(fd);
    }
    if (keep_output_ && moved_output != STDOUT_FILENO) {
      if (::dup2(moved_output, STDOUT_FILENO) < 0) ::_exit(NOT_STARTED_STATUS);
      ::close(moved_output);
    }
    for (const RunningJob& other : running_) {
      for (const int other_fd : {other.diagnostics_fd, other.output_fd}) {
        if (other_fd > STDERR_FILENO) ::close(other_fd);
      }
    }
    try {
      job_(index, report);
    } catch (const std::bad_alloc&) {
      ::_exit(REFUSED_MEMORY_STATUS);
    } catch (...) {
      ::_exit(NOT_STARTED_STATUS);
    }
    ::_exit(0);
  }

  void fail_to_start(size_t index) {
    result_.ends[index] = {NOT_STARTED_STATUS, 0};
    describe_safely(index,
                    {std::string(), "obr: no process could be started for the data set: " +
                                        std::string(std::strerror(start_error_)) + "\n"},
                    slots_.fresh_slot(0));
  }

  // The jobs never started, once the batch stops: no output of their own.
  void mark_not_run() {
    for (; started_ < outputs_.size(); ++started_) {
      result_.ends[started_] = {0, 0, true};
      outputs_[started_].emplace();
    }
  }

  // Every child that has ended is taken; when none has, waits for a signal first.
  void wait_for_some() {
    if (!take_ended()) {
      signals_.wait();
      take_ended();
    }
    pass_on_stop();
  }

  // The stop signal, passed on once to every running child (a child started later is not
  // started at all).
  void pass_on_stop() {
    const int stop = signals_.stop_signal();
    if (stop == 0 || passed_on_) return;
    passed_on_ = true;
    for (const RunningJob& running : running_) ::kill(running.pid, stop);
  }

  bool take_ended() {
    bool took = false;
    while (!running_.empty()) {
      int wait_status = 0;
      const pid_t pid = ::waitpid(-1, &wait_status, WNOHANG);
      if (pid == 0) return took;
      if (pid < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "waitpid");
      }
      for (size_t k = 0; k < running_.size(); ++k) {
        if (running_[k].pid != pid) continue;
        const RunningJob done = running_[k];
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(k));
        finish(done, job_end_of(wait_status));
        took = true;
        break;
      }
    }
    return took;
  }

  void finish(const RunningJob& done, const JobEnd& end) {
    result_.ends[done.index] = end;
    free_slots_.push_back(done.slot);
    JobWritten written;
    try {
      written.standard_error = read_whole(done.diagnostics_fd);
      if (done.output_fd >= 0) written.standard_output = read_whole(done.output_fd);
    } catch (const std::bad_alloc&) {
      result_.memory_refused = true;
    }
    ::close(done.diagnostics_fd);
    if (done.output_fd >= 0) ::close(done.output_fd);
    describe_safely(done.index, written, slots_.slot(done.slot));
  }

  // What the job prints; under a refusal of memory, nothing but its place in the summary.
  void describe_safely(size_t index, const JobWritten& written, const RunReport& report) {
    try {
      outputs_[index] = describe_(index, result_.ends[index], written, report);
    } catch (const std::bad_alloc&) {
      result_.memory_refused = true;
      outputs_[index].emplace();
    }
  }

  void write_finished_in_order() {
    while (written_ < outputs_.size() && outputs_[written_]) {
      const JobOutput& output = *outputs_[written_];
      // After a failed write the lines of later jobs are not written either, so that what
      // was written is the jobs' lines in their order, up to a gap only at the end.
      if (output_error_ == 0)
        output_error_ = write_whole_lines(STDOUT_FILENO, output.standard_output);
      const bool first_failure = output_error_ != 0 && !result_.output_failed;
      if (output_error_ != 0) result_.output_failed = true;
      if (!write_all(STDERR_FILENO, output.standard_error)) result_.output_failed = true;
      // The job where the lines stop is named, once.
      if (first_failure) {
        const bool more = written_ + 1 < outputs_.size();
        // In pieces: after a refusal of memory nothing here may allocate.
        for (const std::string_view piece :
             {std::string_view(output.unwritten),
              std::string_view(more ? ", nor what follows" : ""), std::string_view(": "),
              std::string_view(std::strerror(output_error_)), std::string_view("\n")}) {
          (void)write_all(STDERR_FILENO, piece);
        }
      }
      outputs_[written_].reset();
      ++written_;
    }
  }

  const StopSignals& signals_;
  const ChildJob& job_;
  const DescribeJob& describe_;
  const bool keep_output_;
  ReportSlots slots_;
  std::vector<std::optional<JobOutput>> outputs_;
  std::vector<size_t> free_slots_;
  std::vector<RunningJob> running_;
  size_t started_ = 0;
  size_t written_ = 0;
  int start_error_ = 0;
  int output_error_ = 0;  // of the first write to standard output that failed
  bool passed_on_ = false;
  BatchResult result_;
};

}  // namespace

BatchResult run_batch(size_t count, unsigned most_at_once, const StopSignals& signals,
                      const ChildJob& job, const DescribeJob& describe, ChildOutput output) {
  if (count == 0) return {};
  return Batch(count, most_at_once == 0 ? 1 : most_at_once, signals, job, describe, output).run();
}

}  // namespace obr
