// The message box and the confirm box: the web view's own modal boxes.

export function messageBox(text: string): void {
  window.alert(text);
}

export function confirmBox(text: string): boolean {
  return window.confirm(text) === true;
}
