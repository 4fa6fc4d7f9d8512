// The register and the checks as text for the official, CSV for the scorer and JSON for other
// programs. Stateless renderers handed their data, shared by the command line and the pane.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "desk/Checks.h"
#include "desk/Register.h"
#include "desk/RouteCheck.h"

// The warnings of a competitor's newest saved file in words, "; " between them; or why it
// cannot be read; for an incomplete competitor, IncompleteText.
std::string WarningsText(const TRegisterEntry& entry);
// "the download did not end whole: 256 track points missing", from the automatic file.
std::string IncompleteText(const TRegisterEntry& entry);

// The columns `bytes` take on a terminal: a UTF-8 character one (an East Asian wide one two,
// a combining mark none), any other byte one, as a character of a single-byte code page.
size_t DisplayWidth(const std::string& bytes);
// Each flight of a competitor with its cover of the window, "; " between them.
std::string FlightsText(const TRegisterEntry& entry);

// The goal, ESS and distance cells of a competitor: "goal" or "-", "06:01:42" or "-",
// "135.04 km"; "other day" when its flight is not on the route's date; empty without a route.
std::vector<std::string> RegisterRouteCells(const TRegisterEntry& entry);

std::string RegisterText(const TTaskRegister& reg);
// One header line, then one line per competitor; unlisted loggers follow as rows of their own
// with the state "unlisted". Fields are quoted where they need it.
// With `route`, three columns more: goal, ess, distance km.
std::string RegisterCsvHeader(bool route = false);
// The route's columns when the task has a route, or when `routeColumns` says (empty then).
std::string RegisterCsvRows(const TTaskRegister& reg);
std::string RegisterCsvRows(const TTaskRegister& reg, bool routeColumns);
std::string RegisterJson(const TTaskRegister& reg);

// One file's checks, or why it could not be read.
struct TFileCheck {
  std::string file;  // as named on the command line
  bool readOk = false;
  std::string readError;  // "line 9: damaged B record (fix)"
  TFlightCheck check;
  std::optional<TRouteCheck> route;  // against the task's route, when the task has one
};
// "FILE: 3600 fixes, 2024/07/15 10:00:00 to 11:00:00, ...", then each warning on a line of
// its own; the name and the file's records with their control bytes escaped ("\x1B").
std::string CheckText(const TFileCheck& file);
std::string CheckJson(const std::vector<TFileCheck>& files);

// A JSON string literal of bytes: valid UTF-8 passes, any other byte is read as Latin-1.
std::string JsonString(const std::string& bytes);
