// The busy flag that the setup records share between their Load and Save: a
// call that arrives while one of them runs on the same object is refused with
// VB error 445 ("Object doesn't support this action"), and the flag is
// cleared on every way out of the call that set it.
#ifndef PELLMARK_SETTLEMENT_SETUP_BUSY_H_
#define PELLMARK_SETTLEMENT_SETUP_BUSY_H_

namespace pellmark {

inline constexpr int kSetupBusyError = 445;

class SetupBusyFlag {
 public:
  // Holds the flag while it lives; ok() is false when it was already held,
  // and then `*error` (when given) is kSetupBusyError, else 0.
  class Hold {
   public:
    explicit Hold(SetupBusyFlag& flag, int* error = nullptr) : flag_(flag), ok_(!flag.busy_) {
      flag_.busy_ = true;
      if (error != nullptr) *error = ok_ ? 0 : kSetupBusyError;
    }
    ~Hold() {
      if (ok_) flag_.busy_ = false;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool ok() const { return ok_; }

   private:
    SetupBusyFlag& flag_;
    const bool ok_;
  };

  bool busy() const { return busy_; }

 private:
  bool busy_ = false;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_SETUP_BUSY_H_
