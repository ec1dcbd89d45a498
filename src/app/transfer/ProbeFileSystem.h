/*
 * Stands in for the Linux file system in tests. It owns a TLinuxFileSystem and forwards every
 * IFileSystem call to it unchanged, with two exceptions. ListNames first calls BeforeList with the
 * folder, and GetFindData first offers the path to FindData, which may answer in its place. Both
 * hooks are public std::function members and do nothing until a test sets them.
 */
#pragma once

#include "platform/linux/LinuxFileSystem.h"

#include <functional>

// The real file system with two seams for tests: a hook before each folder listing and one that
// may answer GetFindData in its place.
class TProbeFileSystem final : public kiv::pf::IFileSystem
{
public:
    using HResult = kiv::pf::HResult;

    // Called with the folder just before the real listing, so whatever it changes in that folder
    // is already in place when ListNames reads it; an empty hook is skipped.
    std::function<void(const QString& pFolder)> BeforeList;
    // Returns true when it answered (pResult and pData set).
    std::function<bool(const QString& pPath, kiv::pf::FindData& pData, HResult& pResult)>
        FindData;

    kiv::pf::PathStyle Style() override { return fReal.Style(); }
    bool IsCaseSensitive(const QString& p) override { return fReal.IsCaseSensitive(p); }
    std::uint32_t GetFileAttributes(const QString& p) override
    {
        return fReal.GetFileAttributes(p);
    }
    HResult GetFindData(const QString& pPath, kiv::pf::FindData& pData) override
    {
        // result starts as S_OK, so a hook that returns true without writing pResult reports
        // success. If the hook returns false, whatever it wrote into pResult is dropped with this
        // local.
        HResult result = kiv::pf::S_OK;
        if (FindData && FindData(pPath, pData, result))
            return result;
        return fReal.GetFindData(pPath, pData);
    }
    HResult GetFileIdentity(const QString& p, kiv::pf::FileIdentity& i) override
    {
        return fReal.GetFileIdentity(p, i);
    }
    HResult FindFirst(const QString& p, std::unique_ptr<kiv::pf::IFindHandle>& h) override
    {
        return fReal.FindFirst(p, h);
    }
    HResult ListNames(const QString& pFolder, std::vector<kiv::pf::NameEntry>& pEntries) override
    {
        if (BeforeList)
            BeforeList(pFolder);
        return fReal.ListNames(pFolder, pEntries);
    }
    HResult SumTree(const QString& p, const kiv::pf::TreeWalkOptions& o,
                    const std::function<bool()>& s, kiv::pf::TreeTotals& t) override
    {
        return fReal.SumTree(p, o, s, t);
    }
    HResult CreateDirectory(const QString& p) override { return fReal.CreateDirectory(p); }
    HResult ForceDirectories(const QString& p) override { return fReal.ForceDirectories(p); }
    HResult CopyFile(const QString& s, const QString& t, bool f) override
    {
        return fReal.CopyFile(s, t, f);
    }
    HResult RemoveDirectory(const QString& p) override { return fReal.RemoveDirectory(p); }
    HResult DeleteFile(const QString& p) override { return fReal.DeleteFile(p); }
    HResult OpenRead(const QString& p, kiv::pf::IStreamPtr& s) override
    {
        return fReal.OpenRead(p, s);
    }
    HResult WriteFile(const QString& p, const QByteArray& b) override
    {
        return fReal.WriteFile(p, b);
    }
    HResult ReadLink(const QString& p, QString& t) override { return fReal.ReadLink(p, t); }
    HResult CreateSymbolicLink(const QString& t, const QString& l) override
    {
        return fReal.CreateSymbolicLink(t, l);
    }
    QString GetTempPath() override { return fReal.GetTempPath(); }
    QString GetCurrentDirectory() override { return fReal.GetCurrentDirectory(); }
    QString ExpandEnvironmentStrings(const QString& t) override
    {
        return fReal.ExpandEnvironmentStrings(t);
    }
    std::vector<kiv::pf::MountInfo> ListMounts() override { return fReal.ListMounts(); }
    kiv::pf::MountInfo MountOf(const QString& p) override { return fReal.MountOf(p); }
    kiv::pf::DriveType GetDriveType(const QString& p) override { return fReal.GetDriveType(p); }
    bool IsVolumeRoot(const QString& p) override { return fReal.IsVolumeRoot(p); }
    HResult GetDiskFreeSpace(const QString& p, std::uint64_t& f, std::uint64_t& t,
                             std::uint64_t& tf) override
    {
        return fReal.GetDiskFreeSpace(p, f, t, tf);
    }

private:
    // Owned by value and built with the probe. Each forwarding method passes its arguments
    // straight through, so wherever no hook answers, the probe behaves exactly as this member
    // does.
    kiv::pf::lnx::TLinuxFileSystem fReal;
};
