// The fixed paths of the two programs' files.  Neither program takes a
// path from anywhere else; the platform maps these DOS paths to the host.
#pragma once

// The viewer reads its dictionary, index and configuration from drive A.
constexpr char VIEWER_TEXT_PATH[] = "a:\\kalmor\\kalmor.txt";
constexpr char VIEWER_INDEX_PATH[] = "a:\\kalmor\\kalmor.idx";
constexpr char VIEWER_CONFIG_PATH[] = "a:\\kalmor\\kalmor.cfg";

// The index builder reads the text and writes the index on drive C.
constexpr char INDEXER_TEXT_PATH[] = "c:\\kalmor\\kalmor.txt";
constexpr char INDEXER_INDEX_PATH[] = "c:\\kalmor\\kalmor.idx";
