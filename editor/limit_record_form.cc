/*
 * Describes the edit screen of one limit record as constant data and lets RunForm drive it. Each
 * entry of kFields ties one LimitRecord member, named as a template argument, to its label and
 * screen row; fifteen entries take numbers and the last takes Y or N. kForm joins that table to
 * the form's colour, and LimitRecordForm hands it on together with the caller's record. A further
 * member of the record shows on the screen only once it has an entry of its own in kFields.
 */
#include "editor/limit_record_form.h"

#include <cstdint>

#include "door/limits_file.h"
#include "editor/form.h"

namespace editor {

namespace {

using console::FieldMode;
using door::LimitRecord;

// The door takes the odds as so many in 10.
constexpr std::int32_t kMaxOdds = 10;
// Six blanks wipe a value of five digits and its field.
constexpr int kNumberClear = 6;

// Rows 4 to 19; every label is 42 characters, so each value starts at
// column 43.
constexpr FormField<LimitRecord> kFields[] = {
    NumberField<&LimitRecord::SecurityLevel>("[SEC]  Security Level.................... ", 4, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxTimeDeposit>("[MTD]  Max Time Deposit...(daily)........ ", 5, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxTimeWithdraw>("[MTW]  Max Time Withdraw..(daily)........ ", 6, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxKByteDeposit>("[MBD]  Max KByte Deposit..(daily)........ ", 7, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxKByteWithdraw>("[MBW]  Max KByte Withdraw.(daily)........ ", 8, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxTimeBalance>("[MTB]  Max Time Balance.................. ", 9, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxKByteBalance>("[MBB]  Max KByte Balance................. ", 10, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxTimeTransfer>("[MTT]  Max Time Transfer..(daily)........ ", 11, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxKByteTransfer>("[MBT]  Max KByte Transfer.(daily)........ ", 12, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::TimeCost>("[TC]   Time Cost (# of KB/min)........... ", 13, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::KByteCost>("[BC]   KByte Cost (# of mins/50kb)....... ", 14, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxBankRobAttempts>("       Max Bank Rob Attempts (daily)..... ", 15, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::MaxUserRobAttempts>("       Max User Rob Attempts (daily)..... ", 16, 5, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::BankRobOdds, kMaxOdds>("       Odds in 10 of Robbing Bank (0-10). ", 17, 2, FieldMode::kProper, kNumberClear),
    NumberField<&LimitRecord::UserRobOdds, kMaxOdds>("       Odds in 10 of Robbing User (0-10). ", 18, 2, FieldMode::kProper, kNumberClear),
    YesNoField<&LimitRecord::AutoAccount>("       Is this an auto account? (Y or N). ", 19, FieldMode::kUpper, 2),
};

// The colour is a pointer to a ColorScheme member, not a colour value, so the form can be a
// compile-time constant while the value itself comes from a scheme object at run time.
constexpr Form<LimitRecord> kForm{&console::ColorScheme::fgWhite, {}, 19, kFields};

}  // namespace

// Works on the caller's record in place and returns nothing, so the caller cannot tell from the
// call whether a value changed. The limits list passes an entry of its own table, and its next
// pass shows the new values with nothing copied back.
void LimitRecordForm(console::Console& con, door::LimitRecord& record) {
  RunForm(con, kForm, record);
}

}  // namespace editor
