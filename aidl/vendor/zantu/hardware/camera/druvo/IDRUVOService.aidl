package vendor.zantu.hardware.camera.druvo;

import vendor.zantu.hardware.camera.druvo.DRUVOCapability;
import vendor.zantu.hardware.camera.druvo.DRUVOClientHandleType;
import vendor.zantu.hardware.camera.druvo.IDRUVOServiceCallBack;

interface IDRUVOService {
    DRUVOCapability[] getCapabilities();
    int registerClient(in IDRUVOServiceCallBack callback, int clientType, in String param,
            out DRUVOClientHandleType handle);
    int sendCommonData(int firstValue, int secondValue);
    int unregisterClient(in DRUVOClientHandleType handle);
}
