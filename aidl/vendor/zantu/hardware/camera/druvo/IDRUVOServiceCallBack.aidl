package vendor.zantu.hardware.camera.druvo;

import vendor.zantu.hardware.camera.druvo.DRUVOClientHandleType;
import vendor.zantu.hardware.camera.druvo.DRUVOServiceResult;

interface IDRUVOServiceCallBack {
    void NotifyDRUVOEvent(in DRUVOClientHandleType handle, in DRUVOServiceResult result);
}
