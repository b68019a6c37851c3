// ProgressServerSession: how the progress server hears that a learner logs on and off.
#pragma once

namespace varnolt {

// The progress server's part in a session. The server client installs one; without it nothing
// is sent. Calls may block (network): the shell runs serverLogoff with a time limit.
class ProgressServerSession {
  public:
    virtual ~ProgressServerSession() = default;
    virtual void serverLogon(int userId) = 0;
    virtual void serverLogoff(int userId) = 0;
};

}  // namespace varnolt
