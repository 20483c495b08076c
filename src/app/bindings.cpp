/*
 * Makes the App's operations callable through the bridge, pairing each member function with a text
 * name spelled the same. No work is done here: a call's checks, locking and errors are the App
 * method's own. The compiler checks the member pointer but not the string, so after a method is
 * renamed the old text stays bound until it is changed too.
 */
#include "app/app.hpp"
#include "app/bridge.hpp"

namespace ruro::app {

void BindOperations(Bridge& bridge, App& app) {
  bridge.Bind("GetSettings", app, &App::GetSettings);
  bridge.Bind("SaveSettings", app, &App::SaveSettings);
  bridge.Bind("ListTerms", app, &App::ListTerms);
  bridge.Bind("CurrentTerm", app, &App::CurrentTerm);
  bridge.Bind("CreateTerm", app, &App::CreateTerm);
  bridge.Bind("SetCurrentTerm", app, &App::SetCurrentTerm);
  bridge.Bind("PreviewImport", app, &App::PreviewImport);
  bridge.Bind("CommitImport", app, &App::CommitImport);
  bridge.Bind("GetRoster", app, &App::GetRoster);
  bridge.Bind("GetImportHistory", app, &App::GetImportHistory);
  bridge.Bind("UpdateStudentDetails", app, &App::UpdateStudentDetails);
  bridge.Bind("AddStudent", app, &App::AddStudent);
  bridge.Bind("PreviewClassList", app, &App::PreviewClassList);
  bridge.Bind("CommitClassList", app, &App::CommitClassList);
  bridge.Bind("DownloadClassListTemplate", app, &App::DownloadClassListTemplate);
  bridge.Bind("DownloadScoreTemplate", app, &App::DownloadScoreTemplate);
  bridge.Bind("DownloadClassWorkbook", app, &App::DownloadClassWorkbook);
  bridge.Bind("ListWorkbookSheets", app, &App::ListWorkbookSheets);
  bridge.Bind("PreviewWorkbookSheet", app, &App::PreviewWorkbookSheet);
  bridge.Bind("CommitWorkbookSheet", app, &App::CommitWorkbookSheet);
  bridge.Bind("PreviewClassWorkbook", app, &App::PreviewClassWorkbook);
  bridge.Bind("CommitClassWorkbook", app, &App::CommitClassWorkbook);
  bridge.Bind("PreviewAttendanceImport", app, &App::PreviewAttendanceImport);
  bridge.Bind("CommitAttendanceImport", app, &App::CommitAttendanceImport);
  bridge.Bind("DownloadAttendanceTemplate", app, &App::DownloadAttendanceTemplate);
  bridge.Bind("ReadAttendanceWorkbook", app, &App::ReadAttendanceWorkbook);
  bridge.Bind("BulkSaveDisposition", app, &App::BulkSaveDisposition);
  bridge.Bind("GetStudentTermMeta", app, &App::GetStudentTermMeta);
  bridge.Bind("SaveStudentTermMeta", app, &App::SaveStudentTermMeta);
  bridge.Bind("GetClassSummary", app, &App::GetClassSummary);
  bridge.Bind("GetReportCard", app, &App::GetReportCard);
  bridge.Bind("GetClassAnalysis", app, &App::GetClassAnalysis);
  bridge.Bind("GetSchoolAnalysis", app, &App::GetSchoolAnalysis);
  bridge.Bind("GenerateReportCardPDF", app, &App::GenerateReportCardPDF);
  bridge.Bind("GenerateClassReportCardsPDF", app, &App::GenerateClassReportCardsPDF);
  bridge.Bind("GenerateClassReportCardsZip", app, &App::GenerateClassReportCardsZip);
  bridge.Bind("GenerateOrderOfMeritPDF", app, &App::GenerateOrderOfMeritPDF);
  bridge.Bind("GenerateClassAnalysisPDF", app, &App::GenerateClassAnalysisPDF);
  bridge.Bind("GenerateSchoolAnalysisPDF", app, &App::GenerateSchoolAnalysisPDF);
  bridge.Bind("GenerateAllClassesZip", app, &App::GenerateAllClassesZip);
  bridge.Bind("PreviewPromotion", app, &App::PreviewPromotion);
  bridge.Bind("CommitPromotion", app, &App::CommitPromotion);
  bridge.Bind("RecordSuggestedStatuses", app, &App::RecordSuggestedStatuses);
  bridge.Bind("SetLearnerLeft", app, &App::SetLearnerLeft);
  bridge.Bind("ListLeavers", app, &App::ListLeavers);
  bridge.Bind("PickAndSaveImage", app, &App::PickAndSaveImage);
  bridge.Bind("PickAndSaveStudentPhoto", app, &App::PickAndSaveStudentPhoto);
  bridge.Bind("ReadImageAsDataURI", app, &App::ReadImageAsDataURI);
  // Scans the folder afresh on each call; a backups folder that does not exist yet gives an empty
  // list, not an error.
  bridge.Bind("ListBackups", app, &App::ListBackups);
  // Also prunes: once the new backup is in place, the oldest beyond 30 are removed.
  bridge.Bind("BackUpNow", app, &App::BackUpNow);
  // Takes a Name as ListBackups gives it and looks it up in a new scan, so one pruned since is
  // refused. The current data is backed up first, with the chosen backup spared from that pruning.
  bridge.Bind("RestoreBackup", app, &App::RestoreBackup);
  // Copies the newest backup, making one if there is none. The lock is released while the dialog
  // is open, so the folder is checked again afterwards; a cancelled dialog gives an empty path,
  // not an error.
  bridge.Bind("SaveBackupCopy", app, &App::SaveBackupCopy);
  // Unpacks into a partial folder, then takes the same restoreFolder path as RestoreBackup. A
  // cancelled dialog returns success with nothing changed.
  bridge.Bind("RestoreBackupFromFile", app, &App::RestoreBackupFromFile);
  bridge.Bind("PreviewMerge", app, &App::PreviewMerge);
  bridge.Bind("MergeStudents", app, &App::MergeStudents);
  bridge.Bind("RemoveStudent", app, &App::RemoveStudent);
  bridge.Bind("GetMarkSheet", app, &App::GetMarkSheet);
  bridge.Bind("SaveMarks", app, &App::SaveMarks);
  bridge.Bind("UpdateTermDates", app, &App::UpdateTermDates);
  bridge.Bind("DeleteTerm", app, &App::DeleteTerm);
}

}  // namespace ruro::app
