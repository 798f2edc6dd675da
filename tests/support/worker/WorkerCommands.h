// The command table of the test worker: a program that tests start with posix_spawn and
// drive over pipes, one command line in, one reply line out. Each group of commands lives
// in a source file of its own and is added by one Add...Commands() call in WorkerMain.cpp.
// The worker is single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kwtest {

// Arguments after the command word, split at blanks. The reply is one line without its
// line end; by convention "ok", "ok <values>" or "err <code>".
using WorkerCommand = std::function<std::string(const std::vector<std::string>& args)>;

void RegisterWorkerCommand(const std::string& name, WorkerCommand command);

// File layer and OpSys commands, test points, process control.
void AddFileCommands();
// Database kernel commands: databases, locks, keys and records.
void AddKernelCommands();
// Control file commands: control lists, table changes and users.
void AddControlCommands();
// Settings-file commands: reading a file while another process writes it.
void AddProfileCommands();
// The module single-instance test.
void AddModuleCommands();
// Undo stacks held open by the worker.
void AddUndoCommands();
// The user trace, written by several processes.
void AddTraceCommands();
// The exclusive-use marker of a folder.
void AddProjektCommands();
// A project folder's settings: the counter, saves, single values.
void AddObjectDataCommands();
// The project monitor's file, appended to by several processes.
void AddMonitorCommands();
// One database object of the probe table: open, records, locks, close.
void AddDatabaseCommands();
// Writers and readers of the probe table at the same time, on the database commands' session.
void AddReadWriteLoadCommands();
// The measurement tables of a shared quantities database: inserts that must not duplicate.
void AddMeasurementCommands();
// The currency table of a shared master-data database: the list seeded by several processes.
void AddCurrencyCommands();
// The variable and component tables of a shared quantities database: a cascade's write lock.
void AddVariableCommands();
// The material table of a shared calculation-representative database: numbers taken at once.
void AddMaterialCommands();
// The form table of a shared invoicing database: the fill from the form folder by several processes.
void AddFormSetCommands();
// The kill storm: a project's bill databases written by many workers, checked by a fresh opener.
void AddStormCommands();
// The recording file system of the power-cut tests: every change below a folder logged.
void AddRecordingCommands();
// A writer that goes on through an outage of the folder's file server, and the structural check.
void AddOutageCommands();

// COM client commands of the program Helvik.
void AddHelvikCommands();

// Parses a decimal or 0x-prefixed number; throws std::invalid_argument otherwise.
long long WorkerNumber(const std::string& text);

// Argument i as a number of type T; throws std::out_of_range when it is missing.
template <class T>
T WorkerArg(const std::vector<std::string>& args, size_t i)
{
    return static_cast<T>(WorkerNumber(args.at(i)));
}

// The reply to a result code: "ok" for 0, else "err <code>".
inline std::string WorkerCodeReply(int32_t code)
{
    return code == 0 ? "ok" : "err " + std::to_string(code);
}

// The reply to a result code with a value: "ok <value>" for 0, else "err <code>".
inline std::string WorkerValueReply(int32_t code, long long value)
{
    return code == 0 ? "ok " + std::to_string(value) : WorkerCodeReply(code);
}

}  // namespace kwtest
