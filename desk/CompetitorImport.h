// Filling competitors.tsv from what the scorer already has: the competition file of the
// scoring program (XML, its FsParticipant entries) or a CSV export of the entry list, so that
// an official does not type 150 names at the desk. Rows that differ from the list are named
// for the official's word before anything replaces them. pugixml reads the XML; everything
// else is the standard library; bytes stay bytes (the list is written in UTF-8).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lists/CompetitorList.h"

// The competitors of a file read: rows of id, names, CIVL id, glider, nation.
struct TCompetitorFile {
  bool ok = false;
  std::string error;  // why not, with the line where there is one
  std::string kind;   // "competition file", "CSV"
  std::vector<TCompetitorList::Row> rows;
};

// The scorer's XML (an FsCompetition's FsParticipants: id, name, CIVLID, glider,
// nat_code_3166_a3) when the file starts as XML, else a CSV with a header naming its columns
// (id, name or names, civl, glider, nation; separated by commas, semicolons or tabs, quoted or
// not) or, without one, the columns in that order. Ids of digits take three ("7" is "007");
// texts become UTF-8 (a Latin-1 CSV too).
TCompetitorFile ReadCompetitorFile(const std::filesystem::path& file);

// What importing `incoming` into `current` does: rows added (an id not in the list), rows the
// same, and rows of the list that differ (each with the row that would replace it). A cell the
// file leaves empty keeps the list's; the list's extra columns are kept.
struct TCompetitorMerge {
  std::vector<TCompetitorList::Row> rows;  // the list after the import, replacing
  std::vector<TCompetitorList::Row> kept;  // the list after the import, differing rows kept
  size_t added = 0, same = 0;
  std::vector<std::pair<TCompetitorList::Row, TCompetitorList::Row>> differing;  // old, new
};
TCompetitorMerge MergeCompetitors(const TCompetitorList& current,
                                  const std::vector<TCompetitorList::Row>& incoming);
