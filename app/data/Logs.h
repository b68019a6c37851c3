// The error log and the trace log: text files in the state folder, written only in debug mode.
//
// Log lines start with the local time "dd/mm/yyyy hh:mm:ss zzz" and a tab. The files are made
// readable by the user only. Nothing written here may hold a password or a value bound into a
// statement: callers pass statement templates and fixed texts.
#pragma once

#include <QDateTime>
#include <QString>

namespace varnolt {

// <state folder>/<program base name>_ErrorLog.txt and _TraceLog.txt. The base name is the
// program file's name up to its first "." ("varnolt" without a running application).
QString errorLogFileName();
QString traceLogFileName();

// The line as written, without the line end.
QString logLine(const QDateTime& when, const QString& message);

// Appends a line to the error log (made when missing). False when the file could not be
// written; the caller decides whether that matters.
bool writeErrorLog(const QString& message);
// Appends a line to the trace log when enabled (callers pass DebugMode).
bool writeTrace(const QString& message, bool enabled);
// Deletes the trace log, so that it holds one run.
void clearTraceLog();

}  // namespace varnolt
