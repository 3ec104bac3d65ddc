/*
 * Turns each service method into one FakeScript call, passing the arguments as text and a default
 * answer worked out from them. The default is computed before the call, so a refused request is
 * recorded like an accepted one. The contact and call log fakes also keep plain vectors that their
 * methods read and change. The mutex in FakeScript does not cover those vectors, so a test that
 * touches them from another thread has to order the accesses itself.
 */
#include "testing/fakebiz/FakeServices.h"

#include <algorithm>

namespace lumavo::fakebiz {

namespace {

// -1 when any text is empty, else 0: the account service's refusal before sending.
int RefuseEmpty(std::initializer_list<const std::string*> texts) {
    // The list holds pointers to the caller's strings, so no text is copied; they need to live
    // just until the check returns.
    for (const std::string* text : texts) {
        if (text->empty()) return -1;
    }
    return 0;
}

}  // namespace

// The two unnamed numbers are left out of the record, so a call reads "Login alice secret"
// whatever they are.
int FakeAccountService::Login(const std::string& account, const std::string& password, int, int) {
    return script.Call("Login", {account, password}, RefuseEmpty({&account, &password}));
}
int FakeAccountService::Reserved1() { return script.Call("Reserved1", {}, 0); }
int FakeAccountService::RegisterAccountBasic(const std::string& keloNumber,
                                             const std::string& password,
                                             const std::string& account) {
    return script.Call("RegisterAccountBasic", {keloNumber, password, account},
                       RefuseEmpty({&keloNumber, &password, &account}));
}
int FakeAccountService::GetAccount() { return script.Call("GetAccount", {}, 0); }
int FakeAccountService::SetAccount(const UserInfo& user) {
    // Stored before the call, so an action scripted for SetAccount already finds the new user
    // here. The record line holds four of its texts.
    lastSetAccount = user;
    return script.Call("SetAccount", {user.nickname, user.gender, user.introduction, user.headUrl},
                       0);
}
int FakeAccountService::SearchAccount(const std::string& kind, const std::string& value, int) {
    return script.Call("SearchAccount", {kind, value}, RefuseEmpty({&kind, &value}));
}
int FakeAccountService::GetKeloNumberList(int count) {
    // Counts 1 to 9 are accepted; 0 and 10 both answer -1, and the request is recorded either way.
    return script.Call("GetKeloNumberList", {std::to_string(count)},
                       count >= 1 && count <= 9 ? 0 : -1);
}
int FakeAccountService::RegisterAccount(const std::string& keloNumber, const std::string& password,
                                        const std::string& account) {
    return script.Call("RegisterAccount", {keloNumber, password, account},
                       RefuseEmpty({&keloNumber, &password, &account}));
}
int FakeAccountService::SendActivateCode(const std::string& keloNumber) {
    return script.Call("SendActivateCode", {keloNumber}, RefuseEmpty({&keloNumber}));
}
int FakeAccountService::ActivateAccount(const std::string& keloNumber, const std::string& code) {
    // The number alone decides the answer. An empty code still gives 0 and is recorded as a
    // trailing blank, "ActivateAccount 100 ".
    return script.Call("ActivateAccount", {keloNumber, code}, RefuseEmpty({&keloNumber}));
}
int FakeAccountService::SendCodeForResetPwd(const std::string& account) {
    return script.Call("SendCodeForResetPwd", {account}, RefuseEmpty({&account}));
}
int FakeAccountService::ResetPassword(const std::string& account, const std::string& code,
                                      const std::string& newPassword) {
    // Here too the first argument alone is checked; an empty code or new password does not change
    // the default of 0.
    return script.Call("ResetPassword", {account, code, newPassword}, RefuseEmpty({&account}));
}
int FakeAccountService::ChangePassword(const std::string& newPassword) {
    return script.Call("ChangePassword", {newPassword}, RefuseEmpty({&newPassword}));
}
int FakeAccountService::UploadHeadImage(const std::string& path) {
    return script.Call("UploadHeadImage", {path}, RefuseEmpty({&path}));
}
int FakeAccountService::QueryOrderList() { return script.Call("QueryOrderList", {}, 0); }
int FakeAccountService::Recharge(const std::string& cardNumber) {
    return script.Call("Recharge", {cardNumber}, RefuseEmpty({&cardNumber}));
}
int FakeAccountService::QueryActivityList() { return script.Call("QueryActivityList", {}, 0); }
int FakeAccountService::ParticipateActivity(const std::string& activityId) {
    return script.Call("ParticipateActivity", {activityId}, RefuseEmpty({&activityId}));
}
int FakeAccountService::BindKeloNumber(const std::string& account, const std::string& password,
                                       const std::string& keloNumber) {
    return script.Call("BindKeloNumber", {account, password, keloNumber},
                       RefuseEmpty({&account, &password, &keloNumber}));
}

int FakeContactService::AddContact(ContactInfo& contact) {
    // A contact counts as known by its keloNumber alone. This is tested before the name, so a
    // known number with an empty name answers 1 and not -1.
    const bool known = std::any_of(contacts.begin(), contacts.end(), [&](const ContactInfo& c) {
        return c.keloNumber == contact.keloNumber;
    });
    int result = known ? 1 : contact.name.empty() ? -1 : 0;
    // The final result decides about storing, not the computed one: a scripted 0 appends even a
    // known number, and a scripted -1 keeps a new contact out. An action runs inside this call,
    // before the contact is appended.
    result = script.Call("AddContact", {contact.keloNumber, contact.name}, result);
    if (result == 0) contacts.push_back(contact);
    return result;
}
int FakeContactService::UpdateContactName(const std::string& id, const std::string& name) {
    // The new name goes to the record; the entry in contacts keeps its old one.
    return script.Call("UpdateContactName", {id, name}, 0);
}
int FakeContactService::DeleteContact(const std::string& id) {
    return script.Call("DeleteContact", {id}, 0);
}
int FakeContactService::GetAllContacts(std::vector<ContactInfo>& list) {
    // Appends to what the caller's list already holds. The contacts are delivered before the
    // result is known, so a scripted failure still comes with a filled list.
    list.insert(list.end(), contacts.begin(), contacts.end());
    return script.Call("GetAllContacts", {}, 0);
}
int FakeContactService::Sync() { return script.Call("Sync", {}, 0); }
int FakeContactService::FindContact(const std::string& kind, const std::string& value) {
    // The kind selects the compared field, "kelo" or "id"; another kind finds nothing.
    const bool found = std::any_of(contacts.begin(), contacts.end(), [&](const ContactInfo& c) {
        return (kind == "kelo" && c.keloNumber == value) || (kind == "id" && c.id == value);
    });
    // The test for an empty value matters when a stored contact has an empty id, which would
    // otherwise count as a match.
    return script.Call("FindContact", {kind, value}, found && !value.empty() ? 0 : -1);
}

int FakeCallLogService::AddCallLog(const CallLogInfo& info) {
    CallLogInfo row = info;
    // Ids start at 1 and follow the position: with two rows held, the new one gets 3. The id is
    // also the default answer, while a scripted result changes the answer but not the stored row.
    row.id = static_cast<int32_t>(rows.size() + 1);
    rows.push_back(row);
    return script.Call("AddCallLog", {info.number}, row.id);
}
int FakeCallLogService::UpdateCallLog(int id, const CallLogInfo& info) {
    // The bounds keep rows[id - 1] inside the vector. An id of 0 or one past the end changes
    // nothing and still answers 0 by default. The end time and duration are the fields taken over;
    // the rest of info is ignored.
    if (id >= 1 && static_cast<size_t>(id) <= rows.size()) {
        rows[id - 1].endTime = info.endTime;
        rows[id - 1].duration = info.duration;
    }
    return script.Call("UpdateCallLog", {std::to_string(id)}, 0);
}
int FakeCallLogService::DeleteCallLog(int id) {
    return script.Call("DeleteCallLog", {std::to_string(id)}, 0);
}
int FakeCallLogService::DeleteCallLogsByNumber(const std::string& number) {
    // remove_if moves the kept rows to the front in their old order and erase cuts off the tail. A
    // number without rows leaves the log as it is.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const CallLogInfo& row) { return row.number == number; }),
               rows.end());
    return script.Call("DeleteCallLogsByNumber", {number}, 0);
}
int FakeCallLogService::GetCallLogsByNumber(const std::string& number,
                                            std::vector<CallLogInfo>& list) {
    // Delivers the matching rows oldest first, the reverse of the order GetCallLogPage uses.
    for (const CallLogInfo& row : rows) {
        if (row.number == number) list.push_back(row);
    }
    return script.Call("GetCallLogsByNumber", {number}, 0);
}
int FakeCallLogService::GetCallLogPage(std::vector<CallLogInfo>& list, int offset, int count) {
    // Newest first, one row per number.
    const std::vector<std::string> args = {std::to_string(offset), std::to_string(count)};
    // Numbers met so far; the first row found for a number while walking backwards is its newest.
    // The argument texts are made beforehand because the loop counts count down.
    std::vector<std::string> seen;
    int skipped = 0;
    for (auto row = rows.rbegin(); row != rows.rend() && count > 0; ++row) {
        if (std::find(seen.begin(), seen.end(), row->number) != seen.end()) continue;
        seen.push_back(row->number);
        // The offset counts distinct numbers, since repeats were passed over above. With rows A,
        // B, A, C, offset 1 and count 1, C is skipped, the later A is delivered and the loop ends.
        if (skipped++ < offset) continue;
        list.push_back(*row);
        --count;
    }
    return script.Call("GetCallLogPage", args, 0);
}
int FakeCallLogService::DeleteAllCallLogs() {
    rows.clear();
    return script.Call("DeleteAllCallLogs", {}, 0);
}

}  // namespace lumavo::fakebiz
