// SPDX-License-Identifier: MIT
// Every command number of the menu and the accelerators, and every control id of the
// dialogs, named once. The resource tables, the main window's routing and the dialogs'
// handlers all use these names. Some radio-button ids double as the stored option
// values, so those numbers are part of the profile's format and never change.
#pragma once

// ---- Commands -----------------------------------------------------------------------

// File menu.
constexpr unsigned kOpenCommand = 100;
constexpr unsigned kCloseCommand = 110;
constexpr unsigned kListCommand = 120;
constexpr unsigned kAllContentsCommand = 130;
constexpr unsigned kPasteTopicCommand = 140;
constexpr unsigned kPrintTopicCommand = 150;
constexpr unsigned kPrinterSetupCommand = 160;
constexpr unsigned kExitCommand = 170;
constexpr unsigned kAboutCommand = 180;

// View menu.
constexpr unsigned kHistoryCommand = 200;
constexpr unsigned kLastCommand = 210;
constexpr unsigned kNextCommand = 220;
constexpr unsigned kBackCommand = 230;
constexpr unsigned kTableOfContentsCommand = 240;
constexpr unsigned kHideWindowCommand = 250;
constexpr unsigned kSearchCommand = 260;
constexpr unsigned kContinueSearchCommand = 270;
constexpr unsigned kDuplicateSearchCommand = 280;
constexpr unsigned kViewNextListItemCommand = 290;
constexpr unsigned kGlobalSearchCommand = 295;
constexpr unsigned kUnderlineHotspotsCommand = 296;
constexpr unsigned kStatusLineCommand = 297;

// Databases menu: the placeholder, and one entry per slot. The entries have a range of
// their own, one number per slot, so that every slot's entry is routed and none takes
// another command's number.
constexpr unsigned kNoOpenDatabasesCommand = 300;
constexpr unsigned kFirstDatabaseCommand = 700;
constexpr unsigned kLastDatabaseCommand = kFirstDatabaseCommand + 99;

// Options menu.
constexpr unsigned kPasteModeCommand = 400;
constexpr unsigned kRightButtonCommand = 410;
constexpr unsigned kSaveOptionsCommand = 420;
constexpr unsigned kCodePageCommand = 430;

// The menu bar's own commands.
constexpr unsigned kBacktrackCommand = 500;
constexpr unsigned kHelpCommand = 600;

// Keys without a menu entry: find forward (/) and backward (?) in the topic on screen,
// the scroll keys, the hotspot keys, the keys of a find's matches and the Keys topic.
constexpr unsigned kFindForwardCommand = 610;
constexpr unsigned kFindBackwardCommand = 620;
constexpr unsigned kLineDownCommand = 630;
constexpr unsigned kLineUpCommand = 631;
constexpr unsigned kPageDownCommand = 632;
constexpr unsigned kPageUpCommand = 633;
constexpr unsigned kHalfPageDownCommand = 634;
constexpr unsigned kHalfPageUpCommand = 635;
constexpr unsigned kTopCommand = 636;
constexpr unsigned kBottomCommand = 637;
constexpr unsigned kColumnsLeftCommand = 638;
constexpr unsigned kColumnsRightCommand = 639;
constexpr unsigned kNextHotspotCommand = 640;
constexpr unsigned kPreviousHotspotCommand = 641;
constexpr unsigned kFollowHotspotCommand = 642;
constexpr unsigned kNextMatchCommand = 650;
constexpr unsigned kPreviousMatchCommand = 651;
constexpr unsigned kEndMatchesCommand = 652;
constexpr unsigned kKeysTopicCommand = 660;

// ---- Controls -----------------------------------------------------------------------

// The list of Topic History, Close Database, List Databases, Topics Found and Select
// Table of Contents.
constexpr int kListControl = 101;

// Open Database.
constexpr int kOpenNameLabel = 400;
constexpr int kOpenNameEdit = 401;
constexpr int kOpenFilesLabel = 402;
constexpr int kOpenDirectoryPath = 403;
constexpr int kOpenFileList = 404;
constexpr int kOpenDirectoryList = 405;
constexpr int kOpenDirectoriesLabel = 406;

// Search for Topic.
constexpr int kSearchEdit = 100;

// Global Search Status.
constexpr int kStatusDatabasesRemaining = 100;
constexpr int kStatusTopicsRemaining = 101;
constexpr int kStatusTopicsMatched = 102;
constexpr int kStatusSearchFor = 103;
constexpr int kStatusSearchingDatabase = 104;

// Printing (PRINTBOX) and Printer Setup.
constexpr int kPrintingTitle = 100;
constexpr int kPrinterList = 100;
constexpr int kPrinterSetupButton = 101;

// Paste Options. The destination and mode buttons' ids are the stored PasteDest and
// PasteMode values.
constexpr int kPasteFileLabel = 100;
constexpr int kPasteFileEdit = 101;
constexpr int kPasteClipboardButton = 102;
constexpr int kPasteFileButton = 103;
constexpr int kPasteFileModeGroup = 104;
constexpr int kPasteOverwriteButton = 105;
constexpr int kPasteAppendButton = 106;

// Right Button Commands. The buttons' ids are the stored RightButton values.
constexpr int kRightDoubleClick = 100;
constexpr int kRightLastTopic = 101;
constexpr int kRightHistory = 102;
constexpr int kRightMinimizeWindow = 103;
constexpr int kRightBackTrace = 104;
constexpr int kRightContinueSearch = 105;
constexpr int kRightTableOfContents = 106;

// Code Page: the list of the supported pages, and the button that guesses one.
constexpr int kCodePageList = 101;
constexpr int kCodePageGuess = 102;

// About Windows Tarnview.
constexpr int kAboutIcon = 113;
constexpr int kAboutVersion = 100;
constexpr int kAboutDescription = 101;
